/* Writes to OUT the .tbl a rebuild must write for the container at IN, one
 * whose entries follow each other from offset 4 to its count, as
 * make-container.pl makes it: that count, then every byte between them,
 * compressed by zlib itself in one deflate call (level 1, window 15,
 * memory level 8), behind the two lengths. Usage: zlib-table IN OUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static void put32(unsigned char* at, unsigned long value)
{
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
    at[2] = (unsigned char)(value >> 16);
    at[3] = (unsigned char)(value >> 24);
}

int main(int argc, char** argv)
{
    FILE* in;
    FILE* out;
    long size;
    unsigned char* file;
    unsigned char* table;
    unsigned char header[8];
    z_stream engine;
    unsigned long bound;

    if (argc != 3) {
        fprintf(stderr, "usage: zlib-table IN OUT\n");
        return 2;
    }
    in = fopen(argv[1], "rb");
    if (!in || fseek(in, 0, SEEK_END) != 0 || (size = ftell(in)) < 8 || fseek(in, 0, SEEK_SET) != 0) {
        fprintf(stderr, "zlib-table: cannot read %s\n", argv[1]);
        return 1;
    }
    file = malloc((size_t)size);
    if (!file || fread(file, 1, (size_t)size, in) != (size_t)size) {
        fprintf(stderr, "zlib-table: cannot read %s\n", argv[1]);
        return 1;
    }
    fclose(in);
    /* The packed table in place of the file: the count over the magic, the
     * entries where they are. */
    memcpy(file, file + size - 4, 4);

    memset(&engine, 0, sizeof engine);
    if (deflateInit2(&engine, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return 1;
    bound = deflateBound(&engine, (uLong)(size - 4));
    table = malloc(bound);
    if (!table)
        return 1;
    engine.next_in = file;
    engine.avail_in = (uInt)(size - 4);
    engine.next_out = table;
    engine.avail_out = (uInt)bound;
    if (deflate(&engine, Z_FINISH) != Z_STREAM_END) {
        fprintf(stderr, "zlib-table: deflate did not end the stream\n");
        return 1;
    }
    put32(header, engine.total_out);
    put32(header + 4, (unsigned long)(size - 4));
    out = fopen(argv[2], "wb");
    if (!out || fwrite(header, 1, 8, out) != 8 || fwrite(table, 1, engine.total_out, out) != engine.total_out ||
        fclose(out) != 0) {
        fprintf(stderr, "zlib-table: cannot write %s\n", argv[2]);
        return 1;
    }
    deflateEnd(&engine);
    return 0;
}
