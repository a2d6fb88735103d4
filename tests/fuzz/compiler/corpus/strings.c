/* Tries escapes and array initialisers; two holds three letters without a terminating zero. */
char *msg = "hello\tworld\n\x41\101\"", c = '\'', w = L'x'; char buf[] = "abc"; char two[3] = "abc";
int n(void) { return msg[1] + "xy"[0] + sizeof "abcdef"; }
