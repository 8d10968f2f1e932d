#pragma once

#include "conversation/BubbleMarkdown.h"

#include <QFont>
#include <QStringList>

// A font engine (its face opened, its metrics read) is loaded the first time a text asks
// for that font, by the thread that lays the text out. Left to the bubbles, a streaming
// answer's first bold word, heading or code would pay for two or three of them inside one
// piece. The fonts a bubble's rich text can ask for are loaded ahead instead, once per text
// font, and kept for the rest of the run.
namespace BubbleFonts {

// Lays out a sample of every kind of block in `font` (a bubble's text font), as a bubble's
// text items do; later calls for the same font do nothing.
void prepare(const QFont &font, const BubbleMarkdown::Colors &colors);
// The fonts of the app's bubbles: questions' body text is regular, answers' medium.
void prepareBubbleFonts();
bool isPrepared(const QFont &font);

// The fonts (QFont::key()) that rich text in `font` uses for `renderedBlocks` (cmark-gfm's
// HTML of each block), as prepare() lays them out.
QStringList fontsUsedBy(const QFont &font, const QStringList &renderedBlocks,
                        const BubbleMarkdown::Colors &colors);

// A text with one block of each kind and each character style a bubble draws.
QString sampleMarkdown();

} // namespace BubbleFonts
