int g0 = 7;
shortint g1 = 0;
int g2 = 739;
int ga0[8];
int *gp0;
struct S0 { int m0; int m1; int m2; };
S0 gs0;
S0 gs1;
S0 *gsp0;
int f0(byte a0, int a1) {
    int l0 = (~(ga0[6] & 2));
    int l1 = ((15 - 'S') - a0);
    byte l2 = sizeof(char);
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    g1++;
    g0 = ((l1 + 65536) <> 0x7fffffff);
    a1 = (((7 - l2) + (i0 && 0x0)) - (*gp0 * gsp0->m1));
    return (~(*gp0));
}
int f1(int a0, int a1, int a2) {
    int l0 = ('V' - 0x10);
    unsigned byte l1 = ((a1 | ga0[4]) && 1);
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    l1 = i1;
    a2 = (((ga0[2]) ? (g0) : (gs0.m1)) << 30);
    for (i0 = 0; i0 < 2; i0++) {
        l0 = sizeof(byte);
        if ((l0 - i2)) {
            if (((l0) ? (3693901496) : (5))) {
                continue;
            }
            a0--;
            switch (((sizeof(int) >> (g0 != 3))) & 7) {
            case 7 :
                a0++;
                break;
            case 2 :
                break;
            default :
                l0++;
                a0 += (i0 + a2);
            }
        }
    }
    a2 *= (7 == 1885502242);
    for (i0 = 0; i0 < 2; i0++) {
        a0 ? l0 = (i1 ^ g2) : a0 = (gs1.m2 * i0);
    }
    i0 = 0;
    while (i0 < 4) {
        i0++;
    }
    return (((i1 + 950) >> (!(a0))) & ((sizeof(ga0)) ? ((sizeof(shortint) << sizeof(int))) : (g1)));
}
void main() {
    gp0 = &g0;
    gsp0 = &gs1;
    int l0 = ((2282616764 * 0x103) > (g0 >= gs0.m0));
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    gsp0->m0 = (((gs1.m1 - 4271430990) && (533252762 <> 0x5)) >> ((g1 / (0 - 10)) * (i1 / ((*gp0 & 255) + 1))));
    i2 ? g1 = (~(i0 >> ga0[3])) : gs1.m2 = sizeof(int);
    g0 = (i1 >= 628);
    g0 /= (((i0 | i0) & 255) + 1);
    l0 = f0(((~(i2)) != sizeof(shortint)), ((-(255)) - (0xFFFFFFFF * 707)));
    printf("f0 ", l0, "\n");
    l0 = f1((-(0x7FFFFFFF)), (~(ga0[0])), (-(sizeof(byte))));
    printf("f1 ", l0, "\n");
    printf("l0 ", l0, "\n");
    printf("i0 ", i0, "\n");
    printf("i1 ", i1, "\n");
    printf("i2 ", i2, "\n");
    printf("g0 ", g0, "\n");
    printf("g1 ", g1, "\n");
    printf("g2 ", g2, "\n");
    printf("ga0[0] ", ga0[0], "\n");
    printf("ga0[1] ", ga0[1], "\n");
    printf("ga0[2] ", ga0[2], "\n");
    printf("ga0[3] ", ga0[3], "\n");
    printf("ga0[4] ", ga0[4], "\n");
    printf("ga0[5] ", ga0[5], "\n");
    printf("ga0[6] ", ga0[6], "\n");
    printf("ga0[7] ", ga0[7], "\n");
    printf("gs0.m0 ", gs0.m0, "\n");
    printf("gs0.m1 ", gs0.m1, "\n");
    printf("gs0.m2 ", gs0.m2, "\n");
    printf("gs1.m0 ", gs1.m0, "\n");
    printf("gs1.m1 ", gs1.m1, "\n");
    printf("gs1.m2 ", gs1.m2, "\n");
    
}
