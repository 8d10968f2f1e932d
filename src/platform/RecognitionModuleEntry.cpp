// The recognition module's entry point (see RecognitionModule.h). The module is built with
// hidden symbols: this function is all it exports.
#include "platform/RecognitionModule.h"
#include "platform/TesseractEngine.h"

#include <new>
#include <type_traits>

extern "C" Q_DECL_EXPORT TextRecognitionEngine *
owlvana_recognition_engine_v1(const QString &dataPath)
{
    // Nothing crosses the module's edge as an exception.
    try {
        return new TesseractEngine(dataPath);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

static_assert(std::is_same_v<decltype(&owlvana_recognition_engine_v1), RecognitionModule::Factory>);
