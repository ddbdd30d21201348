#pragma once
// Illustrator drawings for tests and benchmarks: a JPEG made by Pillow, its base64 text, and
// an XMP packet that carries it as the document's thumbnail.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace glemu::test {

// A width x height JPEG of a colour gradient, written by Pillow at path; its bytes (empty
// when Pillow failed).
inline std::vector<std::uint8_t> PillowJpeg(const std::string& path, int width, int height) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; w, h = int(sys.argv[2]), "
      "int(sys.argv[3]); im = Image.new('RGB', (w, h)); im.putdata([(x * 255 // w, y * 255 // h, "
      "(x + y) % 256) for y in range(h) for x in range(w)]); im.save(sys.argv[1], 'JPEG', "
      "quality=90)\" '" +
      path + "' " + std::to_string(width) + " " + std::to_string(height);
  if (std::system(command.c_str()) != 0) {
    return {};
  }
  return ReadByteVector(path);
}

// Base64 of bytes, a line break every 76 characters written as break (Illustrator: "&#xA;").
inline std::string Base64(const std::vector<std::uint8_t>& bytes, const std::string& line_break) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t on_line = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t b0 = bytes[i];
    const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const std::uint32_t group = b0 << 16 | b1 << 8 | b2;
    if (on_line == 76) {
      text += line_break;
      on_line = 0;
    }
    text += kAlphabet[group >> 18 & 63];
    text += kAlphabet[group >> 12 & 63];
    text += i + 1 < bytes.size() ? kAlphabet[group >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    on_line += 4;
  }
  return text;
}

// The thumbnail list of an XMP packet, as Illustrator CS3 and later write it: an rdf:Alt of one
// item with the fields as elements.
inline std::string XmpThumbnails(const std::string& base64, int width, int height,
                                 const std::string& format = "JPEG") {
  return "<xmp:Thumbnails>\n<rdf:Alt>\n<rdf:li rdf:parseType=\"Resource\">\n<xmpGImg:width>" +
         std::to_string(width) + "</xmpGImg:width>\n<xmpGImg:height>" + std::to_string(height) +
         "</xmpGImg:height>\n<xmpGImg:format>" + format + "</xmpGImg:format>\n<xmpGImg:image>" +
         base64 + "</xmpGImg:image>\n</rdf:li>\n</rdf:Alt>\n</xmp:Thumbnails>\n";
}

// An XMP packet with the usual namespaces declared on its rdf:Description around body.
inline std::string XmpPacket(const std::string& body) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.6-c148\">\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\"\n xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
         " xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\">\n"
         "<xmp:CreatorTool>Adobe Illustrator 25.2 (Windows)</xmp:CreatorTool>\n" +
         body +
         "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

// A PDF-based Illustrator file whose one thumbnail is the packet's: the packet in the metadata
// stream near the start, then lines_after lines of drawing.
inline std::string PdfAiFile(const std::string& packet, int lines_after = 100) {
  std::string text =
      "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<</Metadata 2 0 R/Pages 3 0 R/Type/Catalog>>\n"
      "endobj\n2 0 obj\n<</Length " +
      std::to_string(packet.size()) + "/Subtype/XML/Type/Metadata>>stream\n" + packet +
      "\nendstream\nendobj\n";
  for (int i = 0; i < lines_after; ++i) {
    text += std::to_string(i) + " 0.5 m " + std::to_string(i + 1) + " 1.5 l S\n";
  }
  return text + "%%EOF\n";
}

}  // namespace glemu::test
