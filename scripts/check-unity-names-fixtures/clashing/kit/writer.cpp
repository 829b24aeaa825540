// Static parseHeader, constant kChunk and Row repeat reader.cpp's names at file scope.
static int parseHeader(const char* text) { return text[1]; }
const int kChunk = 512;
struct Row {
  double height;
};

int writerEntry() { return parseHeader("xy") + kChunk + static_cast<int>(Row{2.0}.height); }
