/* Bench-only: a preload library that turns fsync and fdatasync into no-ops,
 * so that bench/compare.sh can time `mtool patch apply` against cp, which
 * does not flush to disk, with the flush left out of both. compare.sh
 * builds it into its temporary folder and names it in LD_PRELOAD for the
 * timed runs alone; it is no part of any program. */
int fsync(int fd) {
    (void)fd;
    return 0;
}

int fdatasync(int fd) {
    (void)fd;
    return 0;
}
