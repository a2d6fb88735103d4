/* Combines a self-referencing structure, a union, bit-fields and a structure returned by value;
   BLUE is 6, following GREEN's 5. */
struct pt { int x, y; char tag[4]; struct pt *next; } origin = {1, 2, "ab"};
union u { int i; char c[2]; } uu = {7}; enum color { RED, GREEN = 5, BLUE } col = BLUE;
struct bits { unsigned a:3, b:5; int c:4; } bb = {1, 2, -1};
int len(struct pt *p) { int n = 0; while (p) { n += p->x + p->tag[0]; p = p->next; } return n; }
struct pt mk(int x) { struct pt r; r.x = x; r.y = -x; return r; }
