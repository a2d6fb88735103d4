#!/usr/bin/perl -p
# Appends "_" and SUFFIX (from the environment) to every identifier of a preprocessed C text
# that is not a keyword, so that copies of one program can share a translation unit. String
# and character literals are copied as they are.
BEGIN {
    %keyword = map { $_ => 1 } qw(auto break case char const continue default do double else
        enum extern float for goto if int long register return short signed sizeof static
        struct switch typedef union unsigned void volatile while);
}
s/("(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*')|(?<!\w)([A-Za-z_]\w*)/
    defined $1 ? $1 : $keyword{$2} ? $2 : "$2_$ENV{SUFFIX}"/gex;
