// semisplit: copies a text file, ending a line after every semicolon.
#include "filters.h"

int main(int argc, char **argv) { return filter_text_file(argc, argv, ";", ";\r\n"); }
