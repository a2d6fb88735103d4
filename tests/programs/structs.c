/* Structs: members, assignment, passing and returning by value, arrays of structs. */
#include <stdio.h>

/* Builds points and rectangles, passes them around and prints the results; area and add receive
   copies, while grow gets a pointer and changes the caller's rectangle. */
struct point {
    int x, y;
};

struct rect {
    struct point low, high;
    char name[4];
};

struct point table[3];

struct point make_point(int x, int y)
{
    struct point p;
    p.x = x;
    p.y = y;
    return p;
}

int area(struct rect r)
{
    return (r.high.x - r.low.x) * (r.high.y - r.low.y);
}

struct point add(struct point a, struct point b)
{
    /* a is a copy, so it can hold the sum without changing the caller's point. */
    a.x += b.x;
    a.y += b.y;
    return a;
}

void grow(struct rect *r, int by)
{
    r->high.x += by;
    r->high.y += by;
}

int main(void)
{
    struct rect r;
    struct point p, q;
    int i;

    r.low = make_point(1, 2);
    r.high = make_point(4, 6);
    r.name[0] = 'r';
    r.name[1] = 0;
    printf("%d %d\n", (int)sizeof(struct point), (int)sizeof r);
    printf("%s %d\n", r.name, area(r));
    grow(&r, 2);
    /* high is now (6, 8), so the area is (6 - 1) * (8 - 2) = 30. */
    printf("%d\n", area(r));
    p = make_point(10, 20);
    q = p;
    q.x = 5;
    p = add(p, q);
    printf("%d %d %d\n", p.x, p.y, q.x);
    for (i = 0; i < 3; i++)
        table[i] = make_point(i, -i);
    printf("%d %d\n", table[2].x, table[2].y);
    return area(r) - 30;
}
