// Compiles nothing of its own: its target only builds the precompiled header
// that the other targets reuse (cmake/KavoriLibrary.cmake).
