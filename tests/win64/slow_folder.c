// A folder below which a listing is slow, as on a slow network share: a
// read-only FUSE file system whose root holds one folder, deep, quickly
// listed; deep holds COUNT empty files named pNNNNNNN.jpg, and each answer
// to a listing of it comes DELAY_MS late.
//
//   tidepool_slow_folder COUNT DELAY_MS MOUNTPOINT [FUSE OPTION...]
//
// Runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT).
#define _POSIX_C_SOURCE 200809L
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static long gCount;
static long gDelayMs;

static int Attributes(const char* path, struct stat* st, struct fuse_file_info* info) {
    (void)info;
    memset(st, 0, sizeof(*st));
    if (strcmp(path, "/") == 0 || strcmp(path, "/deep") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        return 0;
    }
    long n = 0;
    if (sscanf(path, "/deep/p%07ld.jpg", &n) == 1 && n >= 0 && n < gCount) {
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        return 0;
    }
    return -ENOENT;
}

// Each call answers one of the kernel's listing requests, from the offset
// it asks for, until its buffer is full.
static int List(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                struct fuse_file_info* info, enum fuse_readdir_flags flags) {
    (void)info;
    (void)flags;
    if (strcmp(path, "/") == 0) {
        if (offset == 0) fill(buffer, "deep", NULL, 1, 0);
        return 0;
    }
    if (strcmp(path, "/deep") != 0) return -ENOENT;
    const struct timespec delay = {gDelayMs / 1000, (gDelayMs % 1000) * 1000000L};
    nanosleep(&delay, NULL);
    for (long i = offset; i < gCount; ++i) {
        char name[32];
        snprintf(name, sizeof name, "p%07ld.jpg", i);
        struct stat st = {.st_mode = S_IFREG | 0444};
        if (fill(buffer, name, &st, i + 1, 0) != 0) break;
    }
    return 0;
}

static int Open(const char* path, struct fuse_file_info* info) {
    (void)info;
    struct stat st;
    return Attributes(path, &st, NULL);
}

static int Read(const char* path, char* buffer, size_t size, off_t offset,
                struct fuse_file_info* info) {
    (void)path;
    (void)buffer;
    (void)size;
    (void)offset;
    (void)info;
    return 0;  // every file is empty
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s COUNT DELAY_MS MOUNTPOINT [FUSE OPTION...]\n", argv[0]);
        return 2;
    }
    gCount = strtol(argv[1], NULL, 10);
    gDelayMs = strtol(argv[2], NULL, 10);
    static const struct fuse_operations operations = {
        .getattr = Attributes, .readdir = List, .open = Open, .read = Read};
    char* args[16] = {argv[0], "-f", argv[3]};
    int count = 3;
    for (int i = 4; i < argc && count < 15; ++i) args[count++] = argv[i];
    return fuse_main(count, args, &operations, NULL);
}
