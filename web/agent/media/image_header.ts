// The pixel size of a PNG or JPEG read from its header, so that a picture too big
// to hold in a canvas can be refused before the browser decodes it.

export type PixelSize = { width: number; height: number };

/** How many leading bytes to read: a JPEG's size comes after its metadata segments, which may reach 64 KB each. */
export const HEADER_PROBE_BYTES = 512 * 1024;

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function read_u16(bytes: Uint8Array, at: number): number {
  return (bytes[at] << 8) | bytes[at + 1];
}

function read_u32(bytes: Uint8Array, at: number): number {
  return ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];
}

function png_size(bytes: Uint8Array): PixelSize | null {
  if (bytes.length < 24 || PNG_SIGNATURE.some((b, i) => bytes[i] !== b)) return null;
  // The first chunk must be IHDR: length, type, then width and height.
  if (String.fromCharCode(...bytes.subarray(12, 16)) !== "IHDR") return null;
  return { width: read_u32(bytes, 16), height: read_u32(bytes, 20) };
}

// Start-of-frame markers carry the size; C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic conditioning) share the range but are not frames.
function is_start_of_frame(marker: number): boolean {
  return marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
}

function jpeg_size(bytes: Uint8Array): PixelSize | null {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  let at = 2;
  while (at + 3 < bytes.length) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1];
    if (marker === 0xff) {
      // Fill byte before a marker.
      at += 1;
      continue;
    }
    // Markers without a length: TEM and the restart markers; SOI again would be malformed.
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return null;
    const length = read_u16(bytes, at + 2);
    if (length < 2) return null;
    if (is_start_of_frame(marker)) {
      if (at + 9 > bytes.length) return null;
      return { height: read_u16(bytes, at + 5), width: read_u16(bytes, at + 7) };
    }
    at += 2 + length;
  }
  return null;
}

/** The size a PNG (IHDR) or JPEG (start of frame) declares in its leading bytes; null for anything else. */
export function image_header_size(bytes: Uint8Array): PixelSize | null {
  return png_size(bytes) ?? jpeg_size(bytes);
}
