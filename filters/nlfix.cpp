// nlfix: copies a text file, writing every backslash-n pair as the four characters \x0D.
#include "filters.h"

int main(int argc, char **argv) { return filter_text_file(argc, argv, "\\n", "\\x0D"); }
