/*
 * A growable buffer of output bytes, reused for every line or event of a thread so that writing one
 * costs no allocation once the buffer is as long as the longest before it. Text goes in as UTF-8; a lone
 * surrogate, which UTF-8 cannot carry, goes in as '?'. The JSON and XML forms escape what their formats
 * require, so a name can never end a string or an element early.
 */
package Vorlen;

import java.util.Arrays;

final class Bytes {
    private static final int INITIAL_SIZE = 256;
    private static final int NANOS_PER_MICRO = 1000;
    /** The most bytes appendMicros writes: the digits of a long, a point and three decimals. */
    static final int MAX_MICROS = 24;
    private static final byte[] DIGIT_TENS = new byte[100];
    private static final byte[] DIGIT_ONES = new byte[100];
    private static final byte[] HEX = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

    static {
        for (int i = 0; i < 100; i++) {
            DIGIT_TENS[i] = (byte) ('0' + i / 10);
            DIGIT_ONES[i] = (byte) ('0' + i % 10);
        }
    }

    private byte[] bytes = new byte[INITIAL_SIZE];
    /** Also read and written by CallStack, which commits a text line with no call (which may overflow). */
    int length;
    /** How many of the bytes are whole pieces (commit): what an append that failed halfway left is after them. */
    int whole;

    byte[] array() {
        return bytes;
    }

    int length() {
        return length;
    }

    void clear() {
        length = 0;
        whole = 0;
    }

    /**
     * Writes the whole part to stream, then clears everything. The stream takes a piece whole or not
     * at all, and nothing is called between the write and the clearing: a StackOverflowError at a full
     * stack leaves the piece to be written with the next one, and none is written twice.
     */
    void writeWhole(TraceStream stream) {
        stream.write(bytes, whole);
        length = 0;
        whole = 0;
    }

    /** Marks everything appended so far as whole. */
    void commit() {
        whole = length;
    }

    int wholeLength() {
        return whole;
    }

    /** Drops what an append that failed halfway (a StackOverflowError) left after the last whole piece. */
    void dropPartial() {
        length = whole;
    }

    /** Drops everything after the first length bytes. */
    void truncate(int newLength) {
        length = newLength;
    }

    void appendByte(int b) {
        if (length == bytes.length) {
            bytes = Arrays.copyOf(bytes, length * 2);
        }
        bytes[length++] = (byte) b;
    }

    void appendBytes(byte[] more) {
        appendBytes(more, 0, more.length);
    }

    void appendBytes(byte[] more, int from, int count) {
        if (length + count > bytes.length) {
            bytes = Arrays.copyOf(bytes, Math.max(bytes.length * 2, length + count));
        }
        System.arraycopy(more, from, bytes, length, count);
        length += count;
    }

    /** Makes room for count more bytes, so that the appends of that many need no check (the *Unchecked ones). */
    void reserve(int count) {
        if (length + count > bytes.length) {
            bytes = Arrays.copyOf(bytes, Math.max(bytes.length * 2, length + count));
        }
    }

    /** appendBytes where reserve has made room; byte by byte, as the pieces are short. */
    void appendBytesUnchecked(byte[] more) {
        appendBytesUnchecked(more, more.length);
    }

    /** The first count bytes of more, where reserve has made room. */
    void appendBytesUnchecked(byte[] more, int count) {
        byte[] out = bytes;
        int at = length;
        for (int i = 0; i < count; i++) {
            out[at++] = more[i];
        }
        length = at;
    }

    /**
     * appendMicros where reserve has made room for MAX_MICROS bytes: the digits are made from the right,
     * two at a time where they are many (a Chrome trace has two such numbers in every event).
     */
    void appendMicrosUnchecked(long nanos) {
        if (nanos < 0) {
            nanos = 0;
        }
        long longMicros = nanos / NANOS_PER_MICRO;
        int fraction = (int) (nanos - longMicros * NANOS_PER_MICRO);
        if (longMicros > Integer.MAX_VALUE) {
            appendDecimal(longMicros);
            appendByte('.');
            appendByte('0' + fraction / 100);
            appendByte(DIGIT_TENS[fraction % 100]);
            appendByte(DIGIT_ONES[fraction % 100]);
            return;
        }
        int micros = (int) longMicros;
        int digits = 1;
        for (int rest = micros / 10; rest > 0; rest /= 10) {
            digits++;
        }
        byte[] out = bytes;
        int end = length + digits;
        int at = end;
        while (micros >= 100) {
            int pair = micros % 100;
            micros /= 100;
            out[--at] = DIGIT_ONES[pair];
            out[--at] = DIGIT_TENS[pair];
        }
        if (micros >= 10) {
            out[--at] = DIGIT_ONES[micros];
            out[--at] = DIGIT_TENS[micros];
        } else {
            out[--at] = (byte) ('0' + micros);
        }
        out[end] = '.';
        out[end + 1] = (byte) ('0' + fraction / 100);
        out[end + 2] = DIGIT_TENS[fraction % 100];
        out[end + 3] = DIGIT_ONES[fraction % 100];
        length = end + 4;
    }

    void appendSpaces(int count) {
        reserve(count);
        Arrays.fill(bytes, length, length + count, (byte) ' ');
        length += count;
    }

    void appendDecimal(long value) {
        if (value < 0) {
            appendByte('-');
            value = -value;
        }
        int digits = 1;
        for (long rest = value / 10; rest > 0; rest /= 10) {
            digits++;
        }
        if (length + digits > bytes.length) {
            bytes = Arrays.copyOf(bytes, Math.max(bytes.length * 2, length + digits));
        }
        length += digits;
        for (int i = length - 1; i >= length - digits; i--) {
            bytes[i] = (byte) ('0' + value % 10);
            value /= 10;
        }
    }

    /** "12.345": nanoseconds as microseconds with three decimals; a negative time is shown as 0. */
    void appendMicros(long nanos) {
        if (nanos < 0) {
            nanos = 0;
        }
        appendDecimal(nanos / NANOS_PER_MICRO);
        appendByte('.');
        long fraction = nanos % NANOS_PER_MICRO;
        appendByte((int) ('0' + fraction / 100));
        appendByte((int) ('0' + fraction / 10 % 10));
        appendByte((int) ('0' + fraction % 10));
    }

    void appendUtf8(String text) {
        int n = text.length();
        for (int i = 0; i < n; i++) {
            char c = text.charAt(i);
            if (c < 0x80) {
                appendByte(c);
            } else {
                i = appendNonAscii(text, i);
            }
        }
    }

    /** A JSON string literal, quotes included. */
    void appendJsonString(String text) {
        appendByte('"');
        int n = text.length();
        for (int i = 0; i < n; i++) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\') {
                appendByte('\\');
                appendByte(c);
            } else if (c < 0x20) {
                appendAscii("\\u00");
                appendByte(HEX[c >> 4]);
                appendByte(HEX[c & 0xF]);
            } else if (c < 0x80) {
                appendByte(c);
            } else {
                i = appendNonAscii(text, i);
            }
        }
        appendByte('"');
    }

    /** Text for an XML element or attribute; characters that XML 1.0 cannot hold become '?'. */
    void appendXml(String text) {
        int n = text.length();
        for (int i = 0; i < n; i++) {
            char c = text.charAt(i);
            switch (c) {
            case '&':
                appendAscii("&amp;");
                break;
            case '<':
                appendAscii("&lt;");
                break;
            case '>':
                appendAscii("&gt;");
                break;
            case '"':
                appendAscii("&quot;");
                break;
            default:
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' || c == 0xFFFE || c == 0xFFFF) {
                    appendByte('?');
                } else if (c < 0x80) {
                    appendByte(c);
                } else {
                    i = appendNonAscii(text, i);
                }
            }
        }
    }

    /** Text known to be ASCII (the formats' own punctuation and keywords). */
    void appendAscii(String text) {
        int n = text.length();
        for (int i = 0; i < n; i++) {
            appendByte(text.charAt(i));
        }
    }

    /** Appends the character at index i (at least 0x80) and returns the index of its last UTF-16 unit. */
    private int appendNonAscii(String text, int i) {
        char c = text.charAt(i);
        if (c < 0x800) {
            appendByte(0xC0 | c >> 6);
            appendByte(0x80 | c & 0x3F);
            return i;
        }
        if (Character.isHighSurrogate(c) && i + 1 < text.length() && Character.isLowSurrogate(text.charAt(i + 1))) {
            appendCodePoint(Character.toCodePoint(c, text.charAt(i + 1)));
            return i + 1;
        }
        appendCodePoint(Character.isSurrogate(c) ? '?' : c);
        return i;
    }

    private void appendCodePoint(int cp) {
        if (cp < 0x80) {
            appendByte(cp);
        } else if (cp < 0x10000) {
            appendByte(0xE0 | cp >> 12);
            appendByte(0x80 | cp >> 6 & 0x3F);
            appendByte(0x80 | cp & 0x3F);
        } else {
            appendByte(0xF0 | cp >> 18);
            appendByte(0x80 | cp >> 12 & 0x3F);
            appendByte(0x80 | cp >> 6 & 0x3F);
            appendByte(0x80 | cp & 0x3F);
        }
    }
}
