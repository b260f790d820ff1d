/** One row of a connection fields editor, as typed. */
export type FieldRow = { key: string; value: string; secret: boolean };

/** What the service stored for a key; only whether a secret has a value is known. */
export type StoredFieldState = { key: string; has_value: boolean };

const SECRET_WORDS = ["key", "secret", "token", "password"] as const;

/** A field is secret when its key, in lower case, contains key, secret, token or password. */
export function is_secret_key(key: string): boolean {
  const lower = key.toLowerCase();
  return SECRET_WORDS.some((word) => lower.includes(word));
}

/** The rows to send: empty keys dropped, keys trimmed, values as typed. */
export function rows_to_send(rows: readonly FieldRow[]): FieldRow[] {
  return rows
    .map((row) => ({ ...row, key: row.key.trim() }))
    .filter((row) => row.key !== "");
}

/** The first key that appears twice among the rows to send, or null. */
export function first_duplicate_key(rows: readonly FieldRow[]): string | null {
  const seen = new Set<string>();
  for (const row of rows) {
    if (seen.has(row.key)) return row.key;
    seen.add(row.key);
  }
  return null;
}

/** The placeholder of a value field. */
export function value_placeholder(
  row: FieldRow,
  stored: readonly StoredFieldState[],
  value_hints: Readonly<Record<string, string>>,
): string {
  const key = row.key.trim();
  if (row.secret && stored.some((s) => s.key === key && s.has_value)) return "留空保持原值";
  return value_hints[key] ?? "字段值";
}
