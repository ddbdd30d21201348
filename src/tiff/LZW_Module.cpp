#include "tiff/LZW_Module.h"

namespace glemu {

void TLZW::InitTable() {
  // Entries 0..255 never change; above 257 an entry is written before it is read, so only the
  // first call sets the table out.
  if (Table[1].LastChar != 1) {
    for (std::uint16_t code = 0; code <= kMaxCode; ++code) {
      const auto byte = static_cast<std::uint8_t>(code < 256 ? code : 0);
      Table[code] = TableEntry{ClearCode, 1, byte, byte};
    }
  }
  LastCode = EoiCode;
  CodeWidth = 9;
}

std::size_t TLZW::Decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  const std::uint8_t* in = src.data();
  const std::uint8_t* const in_end = in + src.size();
  std::uint8_t* const out_begin = dst.data();
  std::uint8_t* out = out_begin;
  std::uint8_t* const out_end = out + dst.size();

  // Codes are read most significant bit first through a bit buffer; `bits` low bits of
  // `buffer` are unread.
  std::uint64_t buffer = 0;
  unsigned bits = 0;
  auto read_code = [&](std::uint16_t& code) -> bool {
    while (bits < CodeWidth) {
      if (in == in_end) {
        return false;
      }
      buffer = (buffer << 8) | *in++;
      bits += 8;
    }
    bits -= CodeWidth;
    code = static_cast<std::uint16_t>((buffer >> bits) & ((1u << CodeWidth) - 1));
    return true;
  };

  // Writes the string of code first byte first; false when dst could not take all of it.
  auto write_string = [&](std::uint16_t code) -> bool {
    const TableEntry* entry = &Table[code];
    const std::size_t room = static_cast<std::size_t>(out_end - out);
    std::size_t length = entry->Length;
    bool whole = true;
    if (length > room) {
      // Only the first `room` bytes fit: skip the tail of the chain.
      for (std::size_t skip = length - room; skip > 0; --skip) {
        entry = &Table[entry->Prefix];
      }
      length = room;
      whole = false;
    }
    std::uint8_t* p = out + length;
    while (p != out) {
      *--p = entry->LastChar;
      entry = &Table[entry->Prefix];
    }
    out += length;
    return whole;
  };

  // An entry above LastCode, or 256 and 257, read as the one zero byte a fresh table holds.
  auto fresh_if_undefined = [&](std::uint16_t code) {
    if (code >= ClearCode && (code > LastCode || code <= EoiCode)) {
      Table[code] = TableEntry{ClearCode, 1, 0, 0};
    }
  };

  auto add_entry = [&](std::uint16_t prefix, std::uint8_t last_char) {
    const std::uint16_t code = ++LastCode;
    const TableEntry& p = Table[prefix];
    Table[code] =
        TableEntry{prefix, static_cast<std::uint16_t>(p.Length + 1), last_char, p.FirstChar};
    if (code == 510 || code == 1022 || code == 2046) {
      ++CodeWidth;
    }
  };

  InitTable();
  std::uint16_t OldCode = ClearCode;
  std::uint16_t CurCode = 0;
  if (!read_code(CurCode)) {
    return 0;
  }
  while (CurCode != EoiCode && out != out_end) {
    if (CurCode == ClearCode) {
      InitTable();
      if (!read_code(CurCode) || CurCode == EoiCode) {
        break;
      }
      fresh_if_undefined(CurCode);
      if (!write_string(CurCode)) {
        break;
      }
      OldCode = CurCode;
    } else if (CurCode > LastCode + 1) {
      break;
    } else if (OldCode == ClearCode) {
      fresh_if_undefined(CurCode);
      if (!write_string(CurCode)) {
        break;
      }
      OldCode = CurCode;
    } else if (CurCode <= LastCode) {
      if (LastCode == kMaxCode) {
        break;  // the stream would define an entry past 4095 without a ClearCode
      }
      if (!write_string(CurCode)) {
        break;
      }
      add_entry(OldCode, Table[CurCode].FirstChar);
      OldCode = CurCode;
    } else {
      // CurCode is LastCode + 1: the string of OldCode and its own first byte.
      add_entry(OldCode, Table[OldCode].FirstChar);
      if (!write_string(CurCode)) {
        break;
      }
      OldCode = CurCode;
    }
    if (!read_code(CurCode)) {
      break;
    }
  }
  return static_cast<std::size_t>(out - out_begin);
}

}  // namespace glemu
