// OrvalisExtension: the glTF preview (`OrvalisExtension FILE...`).
#include "OrvalisExtension/PreviewViewController.h"
#include "platform/quicklook/PreviewHost.h"

int main(int argc, char** argv) {
    return orvalis::quicklook::runPreviewHost(argc, argv, [] { return orvalis::PreviewViewController::make(); });
}
