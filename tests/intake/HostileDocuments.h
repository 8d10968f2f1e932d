#pragma once

// Hostile documents made at run time, for the import tests and benchmarks: deeply nested
// HTML, a PDF whose page tree contains itself, and a PDF whose one content stream expands
// to gigabytes (a hand-made deflate stream of back-references, compressed once more).

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace HostileDocuments {

inline QByteArray nestedDivs(int depth, const QByteArray &text = "deep")
{
    return QByteArray("<html><body>") + QByteArray("<div>").repeated(depth) + text +
           QByteArray("</div>").repeated(depth) + "</body></html>";
}

// A PDF file from its objects (numbered from 1), with a correct cross-reference table.
inline QByteArray pdfFromObjects(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The page tree's root lists itself among its kids.
inline QByteArray selfReferencingPageTree()
{
    return pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    });
}

// A zlib stream that inflates to `matches` * 258 + 1 zero bytes: one literal zero, then
// back-references of the longest length at distance 1, in fixed Huffman codes (13 bits for
// 258 bytes).
inline QByteArray zeroBomb(qint64 matches)
{
    QByteArray out("\x78\x01", 2);
    out.reserve(qsizetype(matches * 13 / 8 + 16));
    quint64 bits = 0;
    int count = 0;
    auto put = [&](quint32 value, int length) { // raw bits, least significant first
        bits |= quint64(value) << count;
        count += length;
        while (count >= 8) {
            out += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    auto code = [&](quint32 value, int length) { // a Huffman code, most significant first
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    };
    put(1, 1);     // the last block
    put(1, 2);     // fixed Huffman codes
    code(0x30, 8); // literal 0
    for (qint64 i = 0; i < matches; ++i) {
        code(0xC5, 8); // length 258
        code(0, 5);    // distance 1
    }
    code(0, 7); // end of block
    if (count > 0)
        put(0, 8 - count);
    // Adler-32 of the zeros: a stays 1, b grows by one per byte.
    const quint32 b = quint32((quint64(matches) * 258 + 1) % 65521);
    out += char(b >> 8);
    out += char(b & 0xFF);
    out += char(0);
    out += char(1);
    return out;
}

// A page whose content stream inflates twice to about `gigabytes` GB of zeros.
inline QByteArray compressedStreamBomb(double gigabytes = 2)
{
    const QByteArray inner = zeroBomb(qint64(gigabytes * 1e9 / 258));
    const QByteArray outer = qCompress(inner, 9).mid(4); // without Qt's length prefix
    return pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(outer.size()) +
            " /Filter [/FlateDecode /FlateDecode] >>\nstream\n" + outer + "\nendstream",
    });
}

} // namespace HostileDocuments
