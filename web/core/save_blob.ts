/**
 * Hands a fetched file to the browser engine as a download: the body becomes an object
 * address, a temporary link with the file name is clicked, removed, and the address
 * released once the engine has had a moment to start reading it.
 */
export function save_blob(blob: Blob, file_name: string): void {
  const url = URL.createObjectURL(blob);
  const anchor = document.createElement("a");
  anchor.href = url;
  anchor.download = file_name;
  anchor.rel = "noopener";
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}
