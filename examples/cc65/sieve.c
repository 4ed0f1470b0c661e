/* The sieve of Eratosthenes in C for the C64, built with cc65:
 *     cl65 -t c64 -O -o sieve.prg sieve.c
 * It counts the primes below 1000, prints the count and leaves it in the cassette buffer for a
 * check script to read: the count at $033C (low byte first), $55 at $033E once it is done. */
#include <stdio.h>
#include <string.h>

#define LIMIT 1000
#define RESULT ((volatile unsigned*)0x033C)
#define DONE ((volatile unsigned char*)0x033E)

static unsigned char composite[LIMIT];

int main(void) {
    unsigned i, j, count = 0;
    memset(composite, 0, sizeof composite);
    for (i = 2; i < LIMIT; ++i) {
        if (composite[i]) continue;
        ++count;
        for (j = i * 2; j < LIMIT; j += i)
            composite[j] = 1;
    }
    printf("%u PRIMES BELOW %u\n", count, LIMIT);
    *RESULT = count;
    *DONE = 0x55;
    return 0;
}
