// buffers.c — buffers from Marl: allocation, write_buffer of each kind of
// source, read_buffer with its start, length and NUL rules, crc32.
#include <check.h>

void run() {
    buffer b, e;
    mixed r, wrong;  // wrong: kinds the compiler would refuse as constants
    // The smallest int is written as a subtraction, so that no literal exceeds the positive range.
    int max = 2147483647, min = -2147483647 - 1;

    b = allocate_buffer(4);
    check("new buffer is zero-filled", ({ sizeof(b), b[0], b[3] }), ({ 4, 0, 0 }));
    e = allocate_buffer(0);
    check("empty buffer", ({ bufferp(e), sizeof(e) }), ({ 1, 0 }));
    check("negative size", catch (r = allocate_buffer(-1)), "*Illegal buffer size.\n");

    // The elements are evaluated from left to right, so the write has been done when the bytes are
    // read. An int takes four bytes, which is why a start of 1 in this buffer of 4 is refused.
    check("an int is written big-endian", ({ write_buffer(b, 0, 0x01020304), b[0], b[1], b[2], b[3] }),
          ({ 1, 1, 2, 3, 4 }));
    check("an int that does not fit", write_buffer(b, 1, 7), 0);
    check("and nothing was written", b[1], 2);

    b = allocate_buffer(10);
    // A start of -2 in ten bytes is index 8, and "xy" fills the last two exactly. A start of -11
    // still gives -1 after adding the size, and is refused.
    check("a negative start counts from the end", ({ write_buffer(b, -2, "xy"), b[8], b[9] }),
          ({ 1, 'x', 'y' }));
    check("a start still negative", write_buffer(b, -11, "z"), 0);
    check("a string past the end", write_buffer(b, 9, "ab"), 0);
    e = allocate_buffer(2);
    e[1] = 'q';
    // All bytes of the source buffer are copied, including its zero at the front; byte 9 keeps the
    // "y" of the earlier write.
    check("a buffer source", ({ write_buffer(b, 7, e), b[7], b[8], b[9] }), ({ 1, 0, 'q', 'y' }));
    wrong = ({});
    check("a wrong source", catch (r = write_buffer(b, 0, wrong)),
          "*Bad argument 3 to write_buffer()\nExpected: int or string or buffer Got: ({ }).\n");

    // The bytes are now 65, 0, 66, so a read from 0 ends at the middle one until b[1] is filled in
    // below.
    b = allocate_buffer(3);
    b[0] = 65;
    b[2] = 66;
    check("reading stops at a NUL", read_buffer(b, 0), "A");
    check("from a later start", read_buffer(b, 2), "B");
    check("a negative start", read_buffer(b, -1), "B");
    // No text to read gives the number 0, not an empty string.
    check("a start at the end", read_buffer(b, 3), 0);
    check("a negative length", read_buffer(b, 0, -1), 0);
    b[1] = 67;
    check("a length of 0 is the whole buffer", read_buffer(b, 0, 0), "ACB");
    check("a length is cut to what is there", read_buffer(b, 1, 10), "CB");
    check("a length", read_buffer(b, 0, 2), "AC");

    // Starts and lengths at the ends of the int range never reach outside.
    b = allocate_buffer(4);
    write_buffer(b, 0, "abcd");
    // An empty write is refused too when its start lies outside. A start of -1 is index 3, where
    // two characters do not fit. An empty write at 4, the size itself, is accepted below.
    check("writes at huge or very negative starts are refused",
          ({ write_buffer(b, max, "x"), write_buffer(b, max, 7), write_buffer(b, max, ""),
             write_buffer(b, min, "x"), write_buffer(b, min + 1, b), write_buffer(b, -1, "xy") }),
          ({ 0, 0, 0, 0, 0, 0 }));
    check("an empty write at the end", write_buffer(b, 4, ""), 1);
    check("the refused writes changed nothing", read_buffer(b, 0), "abcd");
    check("reads at huge or very negative starts",
          ({ read_buffer(b, max), read_buffer(b, max, max), read_buffer(b, min), read_buffer(b, min, 1) }),
          ({ 0, 0, 0, 0 }));
    check("a huge length is cut to what is there",
          ({ read_buffer(b, 1, max), read_buffer(b, 3, max), read_buffer(b, -4, max) }), ({ "bcd", "d", "abcd" }));
    check("the most negative length", read_buffer(b, 0, min), 0);

    // This is the usual CRC-32 without its final complement: the usual value for "abc" is
    // 891568578, and its complement is -891568579. For the same reason empty input gives -1 and
    // not 0.
    check("crc32 of a string", crc32("abc"), -891568579);
    b = allocate_buffer(3);
    write_buffer(b, 0, "abc");
    check("crc32 of a buffer", crc32(b), -891568579);
    check("crc32 of nothing", crc32(""), -1);
    wrong = 1;
    check("crc32 of a number", catch (r = crc32(wrong)),
          "*Bad argument 1 to crc32()\nExpected: string or buffer Got: 1.\n");
}
