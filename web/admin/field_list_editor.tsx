import { useId, useState, type ReactNode } from "react";
import { EyeIcon, EyeOffIcon, PlusIcon } from "lucide-react";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Input } from "@/core/ui/input";
import { is_secret_key, value_placeholder, type FieldRow, type StoredFieldState } from "./field_list_editor_rules";

export type { FieldRow, StoredFieldState };
export { is_secret_key };

export type FieldListEditorProps = {
  rows: FieldRow[];
  /** The rows as stored, to know which secret already has a value. */
  stored_rows?: readonly StoredFieldState[];
  label: ReactNode;
  empty_hint: ReactNode;
  footer_hint?: ReactNode;
  /** Keys that cannot be edited nor removed (a platform's preset fields). */
  locked_keys?: readonly string[];
  /** Placeholder per key for its value field. */
  value_hints?: Readonly<Record<string, string>>;
  disabled?: boolean;
  onChange: (rows: FieldRow[]) => void;
};

const NO_STORED: readonly StoredFieldState[] = [];
const NO_KEYS: readonly string[] = [];
const NO_HINTS: Readonly<Record<string, string>> = {};

/** Connection fields as key–value rows; secrets are masked and never prefilled. */
export function FieldListEditor({
  rows,
  stored_rows = NO_STORED,
  label,
  empty_hint,
  footer_hint,
  locked_keys = NO_KEYS,
  value_hints = NO_HINTS,
  disabled = false,
  onChange,
}: FieldListEditorProps) {
  const label_id = useId();
  // Which rows show their secret in the clear, by position.
  const [revealed, set_revealed] = useState<ReadonlySet<number>>(new Set());

  const update = (index: number, next: FieldRow) => onChange(rows.map((row, i) => (i === index ? next : row)));
  const remove = (index: number) => {
    onChange(rows.filter((_, i) => i !== index));
    set_revealed(new Set([...revealed].filter((i) => i !== index).map((i) => (i > index ? i - 1 : i))));
  };
  const toggle = (index: number) => {
    const next = new Set(revealed);
    if (next.has(index)) next.delete(index);
    else next.add(index);
    set_revealed(next);
  };

  return (
    <div data-slot="field-list-editor" role="group" aria-labelledby={label_id} className="flex flex-col gap-2">
      <div className="flex items-center justify-between gap-2">
        <span id={label_id} className="text-sm font-medium text-fg">
          {label}
        </span>
        <Button
          size="xs"
          variant="outline"
          disabled={disabled}
          onClick={() => onChange([...rows, { key: "", value: "", secret: false }])}
        >
          <PlusIcon />
          添加字段
        </Button>
      </div>
      {rows.length === 0 ? (
        <p className="rounded-sm border border-dashed border-line px-3 py-2 text-xs text-fg-muted">{empty_hint}</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {rows.map((row, index) => {
            const locked = locked_keys.includes(row.key);
            const shown = revealed.has(index);
            const n = index + 1;
            return (
              <li key={index} data-field-row={index} className="flex items-center gap-2">
                <Input
                  aria-label={`字段名 ${n}`}
                  className="w-2/5 py-0 font-mono leading-9"
                  placeholder="字段名，如 api_key"
                  value={row.key}
                  readOnly={locked}
                  disabled={disabled}
                  onChange={(event) => {
                    const key = event.target.value;
                    update(index, { ...row, key, secret: is_secret_key(key) });
                  }}
                />
                <div className="relative min-w-0 flex-1">
                  <Input
                    aria-label={`字段值 ${n}`}
                    type={row.secret && !shown ? "password" : "text"}
                    autoComplete={row.secret ? "new-password" : "off"}
                    className={row.secret ? "pr-9" : undefined}
                    placeholder={value_placeholder(row, stored_rows, value_hints)}
                    value={row.value}
                    disabled={disabled}
                    onChange={(event) => update(index, { ...row, value: event.target.value })}
                  />
                  {row.secret && (
                    <Button
                      size="icon-xs"
                      variant="ghost"
                      className="absolute top-1/2 right-1.5 -translate-y-1/2"
                      aria-label={shown ? "隐藏密钥" : "显示密钥"}
                      disabled={disabled}
                      onClick={() => toggle(index)}
                    >
                      {shown ? <EyeOffIcon /> : <EyeIcon />}
                    </Button>
                  )}
                </div>
                {locked ? (
                  <Badge variant="secondary" className="w-12 justify-center">
                    预置
                  </Badge>
                ) : (
                  <Button
                    size="xs"
                    variant="ghost"
                    className="w-12 text-danger hover:text-danger"
                    aria-label="删除字段"
                    disabled={disabled}
                    onClick={() => remove(index)}
                  >
                    删除
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {footer_hint !== undefined && <p className="text-xs text-fg-muted">{footer_hint}</p>}
    </div>
  );
}
