#pragma once
// Where a window's document stands: nothing opened yet, loading, shown, or failed (the
// failure carries no text; the loader logs it). Plain value; thread-safe.

namespace orvalis {

enum class PreviewSceneLoadState { idle, loading, loaded, failed };

}  // namespace orvalis
