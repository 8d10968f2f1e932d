#pragma once

#include <QPageLayout>
#include <QPaintDevice>
#include <QString>

#include <memory>

class QIODevice;
class LogicalTextPdfEngine;

// A PDF written page by page through QPainter, like QPdfWriter, with one difference that
// copying, searching and screen readers notice: a text run whose glyphs don't map back to
// its characters one for one (joined Arabic letters, Indic conjuncts, ligatures, emoji
// and other characters beyond the first 65,536) carries its characters, in logical
// order, as the run's actual text. Without it the text layer holds presentation forms,
// broken conjuncts or nothing.
class PdfDocument : public QPaintDevice {
public:
    explicit PdfDocument(QIODevice *output);
    ~PdfDocument() override;

    // Before painting starts.
    void setTitle(const QString &title);
    void setCreator(const QString &creator);
    void setResolution(int dotsPerInch);
    void setPageLayout(const QPageLayout &layout);

    // While a painter is active on the document.
    bool newPage();

    QPaintEngine *paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    std::unique_ptr<LogicalTextPdfEngine> m_engine;
};
