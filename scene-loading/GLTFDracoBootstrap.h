#pragma once
// Registers KSDracoDecompressor as the glTF loader's Draco decoder, once per process.
// `enable` may be called from any thread.

namespace orvalis {

class GLTFDracoBootstrap {
public:
    // The first call in the process puts the decoder class into the loader's registry and,
    // when no decoder name is set yet, sets it to "KSDracoDecompressor"; a name already set
    // stays. Later calls do nothing.
    static void enable();
};

}  // namespace orvalis
