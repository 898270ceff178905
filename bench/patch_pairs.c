/* Writes the two file pairs that bench/compare.sh makes patches of, the
 * same bytes on every run (a fixed pseudo-random sequence):
 *
 *   patch_pairs rom ORIGINAL MODIFIED
 *     a 4 MiB ROM image (pseudo-random bytes) and the same image with 400
 *     edits of 1 to 600 bytes, 40 blocks of 1 to 4 KiB copied from
 *     elsewhere in it, grown to 8 MiB with 0xFF padding;
 *   patch_pairs text ORIGINAL MODIFIED
 *     a 64 KiB block of game text (sentences of words drawn with skewed
 *     frequencies from a vocabulary, names, control codes, 0-terminated
 *     lines) and its translation: every word replaced by its own word of
 *     another length, the names and control codes kept, the block as long
 *     as the translation comes out.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state = 0x9E3779B97F4A7C15u;

static uint32_t next(void) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (uint32_t)(state >> 16);
}

static uint32_t below(uint32_t n) { return next() % n; }

static void save(const char* name, const uint8_t* data, size_t size) {
    FILE* f = fopen(name, "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
        perror(name);
        exit(1);
    }
}

static void rom(const char* original, const char* modified) {
    const size_t size = 4u << 20, grown = 8u << 20;
    uint8_t* a = malloc(size);
    uint8_t* b = malloc(grown);
    if (!a || !b) exit(1);
    for (size_t i = 0; i < size; ++i) a[i] = (uint8_t)next();
    memcpy(b, a, size);
    for (int e = 0; e < 400; ++e) {
        size_t n = 1 + below(600), at = below((uint32_t)(size - n));
        for (size_t k = 0; k < n; ++k) b[at + k] = (uint8_t)next();
    }
    for (int e = 0; e < 40; ++e) {
        size_t n = 1024 + below(3072), from = below((uint32_t)(size - n)), to = below((uint32_t)(size - n));
        memmove(b + to, a + from, n);
    }
    memset(b + size, 0xFF, grown - size);
    save(original, a, size);
    save(modified, b, grown);
}

enum { kWords = 700, kNames = 24 };
static char words[kWords][16], foreign[kWords][16], names[kNames][12];

static void make_word(char* w, int shortest, int longest) {
    static const char* letters = "etaoinshrdlucmfwypvbgkjqxz";
    int n = shortest + (int)below((uint32_t)(longest - shortest + 1));
    for (int i = 0; i < n; ++i) {
        /* Skewed letters, as in a language: the first ones far more often. */
        uint32_t r = below(26 * 26);
        int k = 0;
        while ((uint32_t)((k + 1) * (k + 1)) <= r && k < 25) ++k;
        w[i] = letters[k];
    }
    w[n] = 0;
}

/* A word's index, the common ones far more often (about Zipf's law). */
static int pick_word(void) {
    double u = (below(1u << 20) + 1) / (double)(1u << 20);
    int k = (int)(kWords * u * u * u);
    return k < kWords ? k : kWords - 1;
}

static void text(const char* original, const char* modified) {
    for (int i = 0; i < kWords; ++i) {
        make_word(words[i], 2, 9);
        make_word(foreign[i], 3, 11);
    }
    for (int i = 0; i < kNames; ++i) {
        make_word(names[i], 4, 8);
        names[i][0] = (char)(names[i][0] - 'a' + 'A');
    }
    const size_t size = 64u << 10;
    uint8_t* a = calloc(1, size);
    uint8_t* b = calloc(1, size * 2);
    if (!a || !b) exit(1);
    size_t na = 0, nb = 0;
    for (;;) {
        /* One line: a speaker's code and name, one to three sentences. */
        char la[512], lb[768];
        int pa = 0, pb = 0, speaker = (int)below(kNames);
        pa += sprintf(la + pa, "\x01%c%s: ", 'A' + speaker, names[speaker]);
        pb += sprintf(lb + pb, "\x01%c%s: ", 'A' + speaker, names[speaker]);
        int sentences = 1 + (int)below(3);
        for (int s = 0; s < sentences; ++s) {
            int n = 3 + (int)below(9);
            for (int w = 0; w < n; ++w) {
                const char* sep = w == 0 ? "" : " ";
                if (below(12) == 0) {
                    int who = (int)below(kNames);
                    pa += sprintf(la + pa, "%s%s", sep, names[who]);
                    pb += sprintf(lb + pb, "%s%s", sep, names[who]);
                } else {
                    int k = pick_word();
                    pa += sprintf(la + pa, "%s%s", sep, words[k]);
                    pb += sprintf(lb + pb, "%s%s", sep, foreign[k]);
                }
            }
            const char* end = below(4) == 0 ? "?" : below(3) == 0 ? "!" : ".";
            pa += sprintf(la + pa, "%s%s", end, s + 1 < sentences ? " " : "");
            pb += sprintf(lb + pb, "%s%s", end, s + 1 < sentences ? " " : "");
        }
        if (below(5) == 0) {
            pa += sprintf(la + pa, "\x02");
            pb += sprintf(lb + pb, "\x02");
        }
        if (na + (size_t)pa + 1 > size) break;
        memcpy(a + na, la, (size_t)pa + 1);
        memcpy(b + nb, lb, (size_t)pb + 1);
        na += (size_t)pa + 1;
        nb += (size_t)pb + 1;
    }
    save(original, a, size);
    save(modified, b, nb > size ? nb : size);
}

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "rom") != 0 && strcmp(argv[1], "text") != 0)) {
        fprintf(stderr, "usage: patch_pairs rom|text ORIGINAL MODIFIED\n");
        return 2;
    }
    if (strcmp(argv[1], "rom") == 0) {
        rom(argv[2], argv[3]);
    } else {
        text(argv[2], argv[3]);
    }
    return 0;
}
