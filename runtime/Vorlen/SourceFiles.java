/*
 * The source file of a class, as its class file names it (the SourceFile attribute, which javac writes
 * unless told not to), with the package's folders before it: "shop/Cart.java" for shop.Cart$Line. The
 * class file is read as a resource of the system class loader, or of the exit thread's context loader;
 * where neither has it, or it names no source file, the file is unknown.
 */
package Vorlen;

import java.io.BufferedInputStream;
import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;

final class SourceFiles {
    private static final int MAGIC = 0xCAFEBABE;
    private static final String SOURCE_FILE = "SourceFile";
    // The constant pool's entries by tag: their sizes after the tag, and those that take two slots.
    private static final int UTF8 = 1;
    private static final int LONG = 5;
    private static final int DOUBLE = 6;

    private SourceFiles() {
    }

    /** The file of the class of a full frame name ("shop.Cart$Line.total"), or null where it is unknown. */
    static String of(String fullName) {
        int method = fullName.lastIndexOf('.');
        if (method <= 0) {
            return null;
        }
        String binaryName = fullName.substring(0, method);
        String resource = binaryName.replace('.', '/') + ".class";
        try (InputStream in = open(resource)) {
            String file = in == null ? null : sourceFile(new DataInputStream(new BufferedInputStream(in)));
            if (file == null || file.indexOf('/') >= 0) {
                return file;
            }
            int folder = resource.lastIndexOf('/');
            return resource.substring(0, folder + 1) + file;
        } catch (IOException | RuntimeException e) {
            return null;
        }
    }

    private static InputStream open(String resource) {
        InputStream in = ClassLoader.getSystemResourceAsStream(resource);
        ClassLoader context = Thread.currentThread().getContextClassLoader();
        return in != null || context == null ? in : context.getResourceAsStream(resource);
    }

    /** The SourceFile attribute of the class file, read up to it; null where there is none. */
    private static String sourceFile(DataInputStream in) throws IOException {
        if (in.readInt() != MAGIC) {
            return null;
        }
        in.readInt();
        String[] utf8 = constantPool(in);
        in.skipBytes(6);
        in.skipBytes(2 * in.readUnsignedShort());
        for (int members = 0; members < 2; members++) {
            for (int count = in.readUnsignedShort(); count > 0; count--) {
                in.skipBytes(6);
                skipAttributes(in);
            }
        }
        for (int count = in.readUnsignedShort(); count > 0; count--) {
            String name = utf8[in.readUnsignedShort()];
            int length = in.readInt();
            if (SOURCE_FILE.equals(name) && length == 2) {
                return utf8[in.readUnsignedShort()];
            }
            in.skipBytes(length);
        }
        return null;
    }

    /** The constant pool's UTF-8 entries by index; the others are skipped. */
    private static String[] constantPool(DataInputStream in) throws IOException {
        String[] utf8 = new String[in.readUnsignedShort()];
        for (int i = 1; i < utf8.length; i++) {
            int tag = in.readUnsignedByte();
            if (tag == UTF8) {
                utf8[i] = in.readUTF();
            } else {
                in.skipBytes(entrySize(tag));
                if (tag == LONG || tag == DOUBLE) {
                    i++;
                }
            }
        }
        return utf8;
    }

    /** The bytes after the tag of a constant pool entry other than UTF-8. */
    private static int entrySize(int tag) throws IOException {
        switch (tag) {
            case 7: case 8: case 16: case 19: case 20:
                return 2;
            case 15:
                return 3;
            case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18:
                return 4;
            case LONG: case DOUBLE:
                return 8;
            default:
                throw new IOException("unknown constant pool tag " + tag);
        }
    }

    private static void skipAttributes(DataInputStream in) throws IOException {
        for (int count = in.readUnsignedShort(); count > 0; count--) {
            in.skipBytes(2);
            in.skipBytes(in.readInt());
        }
    }
}
