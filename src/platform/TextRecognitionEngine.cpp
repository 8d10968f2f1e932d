/*
 * Backs the default engine with Tesseract on its default data folder.
 */
#include "platform/TextRecognitionEngine.h"

#include "platform/TesseractEngine.h"

std::shared_ptr<TextRecognitionEngine> TextRecognitionEngine::createDefault()
{
    return std::make_shared<TesseractEngine>();
}
