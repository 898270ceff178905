/* The reference that bench/compare.sh times QUORVELT against on many small
 * chunks: a plain program that applies a patch file with one pwrite per
 * chunk (chunks of up to 2048 bytes, as the benchmark's are) and prints the
 * same lines through stdio, which gathers them while standard output is not
 * a terminal.
 *
 *   pwrite_chunks <binfile> <patchfile>
 *
 * It reads the whole patch into memory, writes each chunk's data at its
 * offset with one pwrite and grows the file with one pwrite of zeros where
 * a chunk starts behind the end. It checks what it needs to give a correct
 * result and nothing more; any failure ends it with 1.
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int32_t le32(const unsigned char* p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static void fail(const char* what) {
    perror(what);
    exit(1);
}

int main(int argc, char** argv) {
    static const unsigned char zeros[2048];
    if (argc < 3) return 1;
    int bin = open(argv[1], O_RDWR);
    int pat = open(argv[2], O_RDWR);
    if (bin < 0 || pat < 0) fail("open");
    struct stat st;
    if (fstat(pat, &st) != 0) fail("fstat");
    size_t size = (size_t)st.st_size;
    unsigned char* patch = malloc(size ? size : 1);
    if (patch == NULL) fail("malloc");
    for (size_t done = 0; done < size;) {
        ssize_t n = read(pat, patch + done, size - done);
        if (n <= 0) fail("read");
        done += (size_t)n;
    }
    if (size < 32 || memcmp(patch, "QUORVELT", 8) != 0) return 1;
    if (fstat(bin, &st) != 0) fail("fstat");
    int64_t binSize = st.st_size;

    printf("\r\nQUORVELT v1.0 - binary file patcher\r\n\r\nPatching %s\r\n", argv[1]);
    for (size_t at = 32; at < size;) {
        if (size - at < 32 || memcmp(patch + at, "BIN_", 4) != 0) return 1;
        int32_t offset = le32(patch + at + 4);
        int32_t length = le32(patch + at + 8);
        at += 32;
        if (offset < 0 || length > 2048 || (length > 0 && size - at < (size_t)length)) return 1;
        if (binSize < offset) {
            int32_t count = (int32_t)(offset - binSize);
            if (count > 2048) return 1;
            printf("Padding %dbytes\r\n", count);
            if (pwrite(bin, zeros, (size_t)count, binSize) != count) fail("pwrite");
            binSize = offset;
        }
        printf("Patching from 0x%08X to 0x%08X (%dbytes)\r\n", (unsigned)offset,
               (unsigned)offset + (unsigned)length - 1u, length);
        if (length > 0) {
            if (pwrite(bin, patch + at, (size_t)length, offset) != length) fail("pwrite");
            at += (size_t)length;
            if (offset + (int64_t)length > binSize) binSize = offset + (int64_t)length;
        }
    }
    if (fflush(stdout) != 0) fail("stdout");
    if (close(pat) != 0 || close(bin) != 0) fail("close");
    return 0;
}
