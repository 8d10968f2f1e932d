// owlvana-pdf-text: the app's PDF reader, run as a child process for each imported PDF.
#include "intake/DocumentTextPdf.h"

int main(int argc, char *argv[])
{
    return DocumentTextPdf::runHelper(argc, argv);
}
