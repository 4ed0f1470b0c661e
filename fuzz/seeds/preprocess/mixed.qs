#define t(x,y,z) x ## y ## z
int j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,),
 t(10,,), t(,11,), t(,,12), t(,,) };
#define debug(...) fprintf(stderr, __VA_ARGS__)
#define showlist(...) puts(#__VA_ARGS__)
#define report(test, ...) ((test)?puts(#test):\
 printf(__VA_ARGS__))
debug("Flag");
debug("X = %d\n", x);
showlist(The first, second, and third items.);
report(x>y, "x is %d but y is %d", x, y);
__LINE__ __FILE__ __DATE__ __TIME__ __STDC_VERSION__
#if 'A' == 65 && 0x7FFFFFFF + 1 < 0
yes
#else
no
#endif
#define P(f, ...) g(f, __VA_ARGS__)
P(x) P(x,y) 
#define A A
A
#define F() x
F()
#define S(x) #x
S(a "b")
/* outer /* inner */ still comment */ after
