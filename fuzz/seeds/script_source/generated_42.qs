int g0 = 7;
int g1 = 3348747335;
int g2 = 0;
int g3 = 429389014;
int ga0[8];
int *gq0[8];
int *gp0;
int *gp1;
struct S0 { int m0; int m1; int m2; unsigned int m3; int m4; };
S0 gs0;
S0 gs1;
S0 *gsp0;
int f0(int a0, int a1, unsigned int a2) {
    unsigned shortint l0 = (g1 + g2);
    int l1 = (((-(a2))) ? ((ga0[4] >> 0x0)) : (289));
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    *gp0 -= 65535;
    gs1.m2 ^= (g1 ^ gs1.m4);
    for (i0 = 0; i0 < 5; i0++) {
        for (i1 = 0; i1 < 5; i1++) {
            i2 = 0;
            do {
                i2++;
                *gq0[1] = ((!(*gq0[0])) | (g0 > g3));
                a0 ? *gp1 = ((128 + a2) * (318019332 << 3650887880)) : g0 = (((5) ? (i1) : (ga0[6])) ^ ga0[4]);
                *gp0 = (-(g2));
            } while (i2 < 0);
        }
    }
    *gq0[5] <<= (*gq0[(692440149) & 7] << 4);
    g0 ? l1 = ((((4) ? (sizeof(ga0)) : (2)) >= (g2 / (0 - 14))) & i1) : *gp1 = a2;
    return (((a0 + ga0[0]) + (sizeof(ga0) + sizeof(ga0))) ^ a0);
}
int f1(byte a0, int a1, int a2) {
    byte l0 = ((gsp0->m3 << 21) - (g1 && a0));
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    gs1.m1 += l0;
    g1 ? gsp0->m0 = (g3 & sizeof(ga0)) : g0 = 3;
    return (((0x7f && 2325501342) << 19) + g1);
}
int f2(unsigned byte a0) {
    int l0 = g3;
    byte l1 = ((g1 ^ g2) * sizeof(long));
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    printf("t0 ", g1, "\n");
    printf("t1 ", g3, "\n");
    l1 = (i0 * 343);
    g1 ? ga0[((i0 | g3)) & 7] = (((i1 + *gp0) - ga0[6]) + ((sizeof(int) ^ g2) + (sizeof(byte) && a0))) : l0 = (((!(l1)) && (8 << 35)) * (i2 + (a0 + i2)));
    return ((-(gs0.m4)) * ga0[((g1 == g3)) & 7]);
}
int r3(int n, int a) {
    unsigned shortint l0 = gsp0->m2;
    int l1 = g2;
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    l0 = (3 < i2);
    i0 = 0;
    while (i0 < 3) {
        i0++;
        i1 = 0;
        do {
            i1++;
            l1 ? a = i2 : a = (i2 > 545720763);
            a ? l0 = 3004382050 : a = l1;
        } while (i1 < 1);
    }
    if (n < 1) {
        return 3415298704;
    }
    return (r3(n - 1, ((4 << gs1.m4) && *gq0[4])) + r3(n - 2, i0));
}
void main() {
    gq0 = &ga0;
    gp0 = &g0;
    gp1 = &g2;
    gsp0 = &gs1;
    shortint l0 = 2;
    int l1 = (0xA6D33F0 * (sizeof(ga0) > l0));
    unsigned shortint l2 = (((g2) ? (sizeof(byte)) : (*gp1)) || 6);
    shortint l3 = ((7 & sizeof(ga0)) > 'W');
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    printf("t2 ", g3, "\n");
    *gp0 = (!(4 <> 0x6));
    i0 = 0;
    while (i0 < 6) {
        i0++;
        gs0.m0 = ((g0 / (((i0 & 2493417567) & 255) + 1)) <= ((*gq0[0] >> 33) - (i0 / 3)));
    }
    g0 = (i0 % (0 - 6));
    l0 -= 3;
    *gp0 = l1;
    l0 = f0(sizeof(ga0), (-(l0)), (sizeof(shortint) || (0xD9 < 3355640975)));
    printf("f0 ", l0, "\n");
    l0 = f1((!(0x3ce == 1)), (g3 % (0 - 2)), ((i2 + 0x4) | 12345));
    printf("f1 ", l0, "\n");
    l0 = f2(((*gq0[1] >> 21) * 1822019674));
    printf("f2 ", l0, "\n");
    l0 = r3(1, l0);
    printf("r3 ", l0, "\n");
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
    printf("g3 ", g3, "\n");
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
    printf("gs0.m3 ", gs0.m3, "\n");
    printf("gs0.m4 ", gs0.m4, "\n");
    printf("gs1.m0 ", gs1.m0, "\n");
    printf("gs1.m1 ", gs1.m1, "\n");
    printf("gs1.m2 ", gs1.m2, "\n");
    printf("gs1.m3 ", gs1.m3, "\n");
    printf("gs1.m4 ", gs1.m4, "\n");
    
}
