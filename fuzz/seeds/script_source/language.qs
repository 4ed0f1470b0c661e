#define N 10
enum Color { Red, Green = 5, Blue };
struct P { int x; int y; };
object Shape { int w; int area(); };
int Shape::area() { return w * w; }
object Square(Shape) { int extra; int area() { return inherited area() + extra; } };
packed struct B { byte a; shortint b; };
union U { int i; byte b; float f; };
float half(float v) { return v / 2; }
string twice(string s) { return s + s; }
P make(int a) { P p; p.x = a; p.y = a + 1; return p; }
int sum(int *p[N], int n) { int s = 0; int i; for (i = 0; i < n; i++) s += *p[i]; return s; }
stdcall int sub(int a, int b) { return a - b; }
void main() {
    int a[N]; int i; float f = 1.5; string t = "ab"; char *c = "text"; char ch = 'q';
    unsigned int u = 4000000000; shortint sh = -3; byte by = 200;
    for (i = 0; i < N; i++) a[i] = i * i;
    P p = make(3); Square q; q.w = 2; q.extra = 1;
    switch (p.x) { case 1: i = 1; break; case 3: i = 3; default: i = 9; }
    do { i--; } while (i > 0);
    again: i++; if (i < 3) goto again;
    f += 2.25; f = f * i + sizeof(P);
    t += twice(t) + ch + t[1];
    i ? p.y = 1 : p.y = 2;
    printf(a[3], " ", f, " ", t, " ", c, " ", u >> 3, " ", -sh * 2, (1 < 2) && (u <> 0), q.area(), Blue);
    outputblock(0);
    asm { nop }
    breakpoint;
    print(round(f), trunc(half(f)), length(t), sub(5, 3), sum(&a, N));
}
