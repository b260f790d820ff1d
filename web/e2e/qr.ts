// Reads a QR code the way a phone would: from the picture on screen, not from the
// data behind it.
import jsQR from "jsqr";
import { PNG } from "pngjs";

/** The text of the QR code in a PNG screenshot, or null when none can be read. */
export function read_qr(png: Buffer): string | null {
  const image = PNG.sync.read(png);
  return jsQR(new Uint8ClampedArray(image.data), image.width, image.height)?.data ?? null;
}
