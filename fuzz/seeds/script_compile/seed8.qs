int add(int a, int b) { return a + b; }
struct Op { int k; int (*run)(int a, int b); };
int (*table[2])(int, int);
Op o; o.run = add; table[1] = &add;
int apply(int (*f)(int, int), int v) { return f(v, 1) + (*f)(v, 2); }
struct A { int v; }; int A::f(int k, string s) { return v + k; }
struct B (A) { int w; }; int B::f(int k, string s) { return inherited * 2; }
float x = 1.5; float y = x * 0.5 + (x - 2) / 3; int c = 1; float z = c ? 1 : 2.5;
string s = "ab"; int n = 1 + s == "ab";
printf(apply(add, 3), o.run(1, 2), table[1](2, 2), y, z, n);
