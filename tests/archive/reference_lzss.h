// Reference LZSS coders for the tests and benchmarks: a straightforward
// transcription of the classic tree-searching encoder (1989 public-domain
// form: globals, getc-style input, one InsertNode/DeleteNode per byte), with
// the preset byte changed from a blank to zero, and a plain byte-at-a-time
// ring decoder. The engine's coders must agree with these byte for byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvik::reference {

// Each ring position stands for the string of F bytes that starts there. The strings hang in
// binary search trees, one per first byte, so InsertNode finds the longest earlier match while it
// links a new string in.
class ClassicLzss {
 public:
  // NIL is a real index: lson, rson and dad have a slot N, so links written through an absent
  // child land there harmlessly.
  static constexpr int N = 4096, F = 18, THRESHOLD = 2, NIL = N;

  std::vector<std::uint8_t> Encode(const std::uint8_t* data, std::size_t size) {
    // Resets pos_, the ring and the links, so one object can encode repeatedly. This needs members
    // that can be zeroed bytewise; a std::vector member would be corrupted.
    std::memset(this, 0, sizeof *this);
    in_ = data;
    inSize_ = size;
    std::vector<std::uint8_t> out;
    int i, c, len, r, s, last_match_length, code_buf_ptr;
    // One flag byte and eight units of at most two bytes make 17.
    unsigned char code_buf[17], mask;
    InitTree();
    code_buf[0] = 0;
    code_buf_ptr = mask = 1;
    s = 0;
    // s, where the next input byte goes, stays F ahead of r round the ring: (4078 + 18) & 4095 =
    // 0.
    r = N - F;
    for (i = s; i < r; i++) text_buf[i] = 0;  // the classic fills blanks here
    for (len = 0; len < F && (c = Getc()) != -1; len++) text_buf[r + len] = static_cast<unsigned char>(c);
    if (len == 0) return out;
    // Strings starting in the zeros before r let leading zeros match. r goes in last, because
    // match_position and match_length must describe r.
    for (i = 1; i <= F; i++) InsertNode(r - i);
    InsertNode(r);
    do {
      // Near the end a match can run past the remaining input into old ring bytes.
      if (match_length > len) match_length = len;
      if (match_length <= THRESHOLD) {
        match_length = 1;
        code_buf[0] |= mask;
        code_buf[code_buf_ptr++] = text_buf[r];
      } else {
        // Position 0xFEE with length 18 becomes 0xEE, 0xFF: the low eight position bits, then the
        // top four beside length - 3.
        code_buf[code_buf_ptr++] = static_cast<unsigned char>(match_position);
        code_buf[code_buf_ptr++] =
            static_cast<unsigned char>(((match_position >> 4) & 0xf0) | (match_length - (THRESHOLD + 1)));
      }
      if ((mask <<= 1) == 0) {
        for (i = 0; i < code_buf_ptr; i++) out.push_back(code_buf[i]);
        code_buf[0] = 0;
        code_buf_ptr = mask = 1;
      }
      // InsertNode overwrites match_length below.
      last_match_length = match_length;
      for (i = 0; i < last_match_length && (c = Getc()) != -1; i++) {
        DeleteNode(s);
        text_buf[s] = static_cast<unsigned char>(c);
        // Repeats the first F - 1 bytes past the end, so comparisons near the end need no
        // wrapping.
        if (s < F - 1) text_buf[s + N] = static_cast<unsigned char>(c);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        InsertNode(r);
      }
      // With the input used up, the window still moves over the rest of the match while len
      // shrinks.
      while (i++ < last_match_length) {
        DeleteNode(s);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        if (--len) InsertNode(r);
      }
    } while (len > 0);
    if (code_buf_ptr > 1) {
      for (i = 0; i < code_buf_ptr; i++) out.push_back(code_buf[i]);
    }
    return out;
  }

 private:
  // Returns int so that a byte 0xFF differs from the end mark -1.
  int Getc() { return pos_ < inSize_ ? in_[pos_++] : -1; }

  void InitTree() {
    int i;
    for (i = N + 1; i <= N + 256; i++) rson[i] = NIL;
    for (i = 0; i < N; i++) dad[i] = NIL;
  }

  void InsertNode(int r) {
    int i, p, cmp;
    unsigned char* key;
    cmp = 1;
    key = &text_buf[r];
    p = N + 1 + key[0];
    rson[r] = lson[r] = NIL;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != NIL) {
          p = rson[p];
        } else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != NIL) {
          p = lson[p];
        } else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      for (i = 1; i < F; i++)
        if ((cmp = key[i] - text_buf[p + i]) != 0) break;
      // Strictly greater: among equal lengths the first node met wins, which decides the output
      // bytes.
      if (i > match_length) {
        match_position = p;
        if ((match_length = i) >= F) break;
      }
    }
    // A full match replaces p by the newer r; dad[p] = NIL then makes a later DeleteNode(p) do
    // nothing.
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p)
      rson[dad[p]] = r;
    else
      lson[dad[p]] = r;
    dad[p] = NIL;
  }

  void DeleteNode(int p) {
    int q;
    if (dad[p] == NIL) return;
    if (rson[p] == NIL)
      q = lson[p];
    else if (lson[p] == NIL)
      q = rson[p];
    else {
      // With two children, the largest string of the left subtree takes p's place, which keeps the
      // order.
      q = lson[p];
      if (rson[q] != NIL) {
        do {
          q = rson[q];
        } while (rson[q] != NIL);
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p)
      rson[dad[p]] = q;
    else
      lson[dad[p]] = q;
    dad[p] = NIL;
  }

  unsigned char text_buf[N + F - 1];
  int match_position, match_length, lson[N + 1], rson[N + 257], dad[N + 1];
  const std::uint8_t* in_;
  std::size_t inSize_, pos_;
};

// The textbook decoder: one byte at a time through the ring, every output
// byte checked against the capacity. -1 on overflow or a cut reference.
inline int ClassicDecode(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in, std::size_t size) {
  static thread_local unsigned char ring[4096];
  std::memset(ring, 0, sizeof ring);
  int r = 4078;
  unsigned flags = 0;
  std::size_t ip = 0, op = 0;
  for (;;) {
    // The 0xff00 bits count units: bit 8 stays set for seven shifts and is clear after the eighth,
    // when a new flag byte is due.
    if (((flags >>= 1) & 256) == 0) {
      if (ip >= size) break;
      flags = in[ip++] | 0xff00;
    }
    if (flags & 1) {
      if (ip >= size) break;
      unsigned char c = in[ip++];
      if (op >= capacity) return -1;
      out[op++] = c;
      ring[r++] = c;
      r &= 4095;
    } else {
      // Input may end between units, as the last group can be short; a single byte left of a pair
      // is an error.
      if (ip >= size) break;
      if (ip + 1 >= size) return -1;
      int i = in[ip++];
      int j = in[ip++];
      i |= ((j & 0xf0) << 4);
      // j is the length less one and the loop includes it, so a low nibble of 0 copies 3 bytes.
      j = (j & 0x0f) + 2;
      for (int k = 0; k <= j; k++) {
        unsigned char c = ring[(i + k) & 4095];
        if (op >= capacity) return -1;
        out[op++] = c;
        ring[r++] = c;
        r &= 4095;
      }
    }
  }
  return static_cast<int>(op);
}

}  // namespace orvik::reference
