#include "tiff/lzw_decoder.h"

#include <algorithm>
#include <cstring>

namespace glemu {

std::string_view LzwStopText(LzwStop stop) {
  switch (stop) {
    case LzwStop::kEndOfInformation:
      return "end-of-information code";
    case LzwStop::kEndOfData:
      return "end of data: no whole code left";
    case LzwStop::kDestinationFull:
      return "destination full";
    case LzwStop::kTableFull:
      return "code table full: a code past 4095 without a clear code";
    case LzwStop::kBadCode:
      return "bad code: above the next table entry";
  }
  return "unknown";
}

void TLZW::InitTable() {
  LastCode = EoiCode;
  CodeWidth = 9;
}

LzwDecoded TLZW::Decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  const std::uint8_t* in = src.data();
  const std::uint8_t* const in_end = in + src.size();
  std::uint8_t* const out_begin = dst.data();
  std::uint8_t* out = out_begin;
  std::uint8_t* const out_end = out + dst.size();
  TableEntry* const table = Table.data();

  InitTable();
  // Kept in locals while decoding (byte stores may alias the members); stored back at the end.
  unsigned last_code = LastCode;  // 257..4095
  unsigned width = CodeWidth;     // 9..12
  unsigned old_code = ClearCode;  // the previous code; ClearCode when there is none
  // Storing this code widens the codes by one bit: 510, 1022, 2046, then never.
  constexpr unsigned kNoGrowth = kMaxCode + 1;
  unsigned grow_at = 510;
  // Where the previous code's string was written, and its length.
  std::size_t old_offset = 0;
  std::size_t old_length = 0;

  // Codes are read most significant bit first through a bit buffer; the low `bits` bits of
  // `buffer` are unread.
  std::uint64_t buffer = 0;
  unsigned bits = 0;
  auto read_code = [&](unsigned& code) -> bool {
    if (bits < width) {
      if (in_end - in >= 8) {
        // Top up to at least 56 bits with one big-endian load.
        const unsigned take = (63 - bits) / 8;
        std::uint64_t next = 0;
        for (int i = 0; i < 8; ++i) {
          next = (next << 8) | in[i];
        }
        buffer = (buffer << (8 * take)) | (next >> (64 - 8 * take));
        in += take;
        bits += 8 * take;
      } else {
        while (bits <= 56 && in != in_end) {
          buffer = (buffer << 8) | *in++;
          bits += 8;
        }
        if (bits < width) {
          return false;
        }
      }
    }
    bits -= width;
    code = static_cast<unsigned>(buffer >> bits) & ((1u << width) - 1);
    return true;
  };

  // Copies length bytes of earlier output from offset to out. With room to spare it copies in
  // 16-byte steps through a register (the bytes past the string are rewritten by the strings
  // that follow, or zeroed at the end); every byte it reads lies before out or was written in
  // an earlier step.
  auto copy_string = [&](std::size_t offset, std::size_t length) {
    const std::uint8_t* from = out_begin + offset;
    if (static_cast<std::size_t>(out_end - out) >= length + 15) {
      for (std::size_t k = 0; k < length; k += 16) {
        std::uint8_t step[16];
        std::memcpy(step, from + k, 16);
        std::memcpy(out + k, step, 16);
      }
    } else {
      std::memcpy(out, from, length);  // offset + length <= out: no overlap
    }
  };

  // Writes the string of code and makes it the previous one; false when dst could not take
  // all of it. Codes below 256 are their own byte; 256, 257 and codes above last_code read as
  // the one zero byte of a fresh table entry.
  auto write_string = [&](unsigned code) -> bool {
    const auto offset = static_cast<std::size_t>(out - out_begin);
    const auto room = static_cast<std::size_t>(out_end - out);
    if (code < ClearCode || code <= EoiCode || code > last_code) {
      *out++ = static_cast<std::uint8_t>(code < ClearCode ? code : 0);
      old_offset = offset;
      old_length = 1;
      return true;
    }
    const TableEntry& entry = table[code];
    const std::size_t length = std::min<std::size_t>(entry.Length, room);
    copy_string(entry.Offset, length);
    out += length;
    old_offset = offset;
    old_length = length;
    return length == entry.Length;
  };

  // The next entry: the previous string and the byte after it in the output.
  auto add_entry = [&]() {
    const unsigned code = ++last_code;
    table[code] = TableEntry{static_cast<std::uint32_t>(old_offset),
                             static_cast<std::uint32_t>(old_length + 1)};
    if (code == grow_at) {
      ++width;
      grow_at = grow_at == 2046 ? kNoGrowth : 2 * grow_at + 2;
    }
  };

  LzwStop stop = LzwStop::kDestinationFull;
  unsigned code = 0;
  for (;;) {
    if (out == out_end) {
      stop = LzwStop::kDestinationFull;
      break;
    }
    if (!read_code(code)) {
      stop = LzwStop::kEndOfData;
      break;
    }
    if (code == EoiCode) {
      stop = LzwStop::kEndOfInformation;
      break;
    }
    if (code == ClearCode) {
      last_code = EoiCode;
      width = 9;
      grow_at = 510;
      if (!read_code(code)) {
        stop = LzwStop::kEndOfData;
        break;
      }
      if (code == EoiCode) {
        stop = LzwStop::kEndOfInformation;
        break;
      }
      write_string(code);
      old_code = code;
    } else if (code > last_code + 1) {
      stop = LzwStop::kBadCode;
      break;
    } else if (old_code == ClearCode) {
      write_string(code);
      old_code = code;
    } else if (code <= last_code) {
      if (last_code == kMaxCode) {
        stop = LzwStop::kTableFull;
        break;
      }
      // The new entry is the previous string followed by this string's first byte, which
      // the output holds right after it.
      add_entry();
      old_offset = static_cast<std::size_t>(out - out_begin);
      if (code < ClearCode) {
        *out++ = static_cast<std::uint8_t>(code);
        old_length = 1;
      } else {
        const TableEntry entry = table[code];
        const auto room = static_cast<std::size_t>(out_end - out);
        if (entry.Length > room) {
          copy_string(entry.Offset, room);
          out += room;
          stop = LzwStop::kDestinationFull;
          break;
        }
        copy_string(entry.Offset, entry.Length);
        out += entry.Length;
        old_length = entry.Length;
      }
      old_code = code;
    } else {
      // code is last_code + 1: the previous string and its own first byte.
      add_entry();
      const TableEntry entry = table[code];
      const auto room = static_cast<std::size_t>(out_end - out);
      const std::size_t length = std::min<std::size_t>(entry.Length, room);
      const std::size_t copied = std::min(length, old_length);
      copy_string(entry.Offset, copied);
      if (length > copied) {
        out[copied] = out_begin[entry.Offset];
      }
      old_offset = static_cast<std::size_t>(out - out_begin);
      old_length = length;
      out += length;
      if (length < entry.Length) {
        stop = LzwStop::kDestinationFull;
        break;
      }
      old_code = code;
    }
  }
  if (out != out_end) {
    std::memset(out, 0, static_cast<std::size_t>(out_end - out));
  }
  LastCode = static_cast<std::uint16_t>(last_code);
  CodeWidth = static_cast<std::uint8_t>(width);
  return LzwDecoded{static_cast<std::size_t>(out - out_begin), stop};
}

}  // namespace glemu
