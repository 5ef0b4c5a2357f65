// OrvalisExtension: the glTF preview (`OrvalisExtension FILE...`).
#include "OrvalisExtension/PreviewViewController.h"
#include "platform/quicklook/PreviewHost.h"
#include "platform/ui/OpenGLDriverWarmUp.h"

int main(int argc, char** argv) {
    // The OpenGL driver starts while the application object, the window and the load do.
    orvalis::ui::OpenGLDriverWarmUp openGLDriver;
    return orvalis::quicklook::runPreviewHost(argc, argv, [] { return orvalis::PreviewViewController::make(); });
}
