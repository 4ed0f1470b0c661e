int g0 = 0;
int g1 = 247;
int g2 = 7;
int ga0[8];
int *gq0[8];
unsigned shortint ga1[8];
unsigned shortint *gq1[8];
int *gp0;
struct S0 { int m0; unsigned int m1; int m2; };
S0 gs0;
S0 gs1;
S0 *gsp0;
int f0(unsigned int a0) {
    int l0 = ga1[6];
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    ga1[0] = g1;
    i0 = 0;
    while (i0 < 3) {
        i0++;
        l0--;
    }
    ga0[(g0) & 7] = (gs0.m1 * 760);
    a0 = (sizeof(byte) ^ i1);
    gsp0->m1 = ((~(sizeof(ga0) * 0)) + 0x9);
    return (((!(0xa6998e94)) | l0) * i2);
}
int f1() {
    unsigned int l0 = ((283 << sizeof(ga1)) ^ (ga1[2] & g0));
    byte l1 = ((*gq0[4] | g1) - g2);
    int l2 = ((305419896 * *gp0) - (!(*gp0)));
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    g2 ? l2 = g2 : l1 = ((~(*gp0)) * (g0 && gsp0->m2));
    l1 = (((0x2F3 != g2) << (g1 | 418)) >> 33);
    return ga1[0];
}
int f2(shortint a0, int a1) {
    byte l0 = ((0x0 && ga0[0]) >> g0);
    int l1 = g0;
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    l0++;
    return gs1.m0;
}
int f3(int a0, shortint a1, shortint a2) {
    int l0 = ((g1 & sizeof(long)) + (-(a0)));
    int l1 = sizeof(int);
    unsigned int l2 = ((*gq1[5] & 0x2a2) | (*gq0[4] >> gs1.m1));
    int l3 = ((sizeof(ga0) <> g2) >> 3);
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    a2 /= 56055;
    l3 -= l3;
    a1 = (2071725121 | 3901754187);
    a2 = f1();
    return 0x110;
}
void main() {
    gq0 = &ga0;
    gq1 = &ga1;
    gp0 = &g0;
    gsp0 = &gs1;
    int l0 = (!(0x8));
    int l1 = (!(!(7)));
    unsigned int l2 = (l1 << 26);
    int l3 = ((-(19)) ^ (0x8a | l1));
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    printf("t0 ", l2, "\n");
    printf("t1 ", i0, "\n");
    gsp0->m1--;
    g0 |= g2;
    l3 = 1635826207;
    l0 = f0(7);
    printf("f0 ", l0, "\n");
    l0 = f1();
    printf("f1 ", l0, "\n");
    l0 = f2((-(f3(l1, g2, g1))), (((sizeof(ga0)) ? (gsp0->m1) : (g2)) ^ f2(l1, 0x9457d1b6)));
    printf("f2 ", l0, "\n");
    l0 = f3(1035056846, ((*gq0[6]) ? ((~(3403163086))) : ((g2 - 'C'))), (*gq0[6] + (*gq1[3] | i2)));
    printf("f3 ", l0, "\n");
    printf("l0 ", l0, "\n");
    printf("l1 ", l1, "\n");
    printf("l2 ", l2, "\n");
    printf("l3 ", l3, "\n");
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
    printf("ga1[0] ", ga1[0], "\n");
    printf("ga1[1] ", ga1[1], "\n");
    printf("ga1[2] ", ga1[2], "\n");
    printf("ga1[3] ", ga1[3], "\n");
    printf("ga1[4] ", ga1[4], "\n");
    printf("ga1[5] ", ga1[5], "\n");
    printf("ga1[6] ", ga1[6], "\n");
    printf("ga1[7] ", ga1[7], "\n");
    printf("gs0.m0 ", gs0.m0, "\n");
    printf("gs0.m1 ", gs0.m1, "\n");
    printf("gs0.m2 ", gs0.m2, "\n");
    printf("gs1.m0 ", gs1.m0, "\n");
    printf("gs1.m1 ", gs1.m1, "\n");
    printf("gs1.m2 ", gs1.m2, "\n");
    
}
