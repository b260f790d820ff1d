import { memo, useId, useState, type KeyboardEvent } from "react";
import { Check } from "lucide-react";
import { cn } from "@/core/cn";
import { Button } from "@/core/ui/button";
import { Input } from "@/core/ui/input";
import type { ChoicePrompt } from "./types";

/** The labels of the chosen values, in the order of the options. */
export function joined_selection(prompt: ChoicePrompt, selected: ReadonlySet<string>): string {
  return prompt.options
    .filter((option) => selected.has(option.value))
    .map((option) => option.label)
    .join("、");
}

export interface ChoiceCardProps {
  prompt: ChoicePrompt | null;
  disabled?: boolean;
  onSubmit: (text: string) => void;
}

/**
 * The agent asking the user to decide. The answer goes out as an ordinary user
 * message; the card keeps its selection and typed text afterwards.
 */
export const ChoiceCard = memo(function ChoiceCard({ prompt, disabled = false, onSubmit }: ChoiceCardProps) {
  const [selected, set_selected] = useState<ReadonlySet<string>>(() => new Set());
  const [free_text, set_free_text] = useState("");
  const question_id = useId();
  if (!prompt) return null;

  const submit = (text: string) => {
    const trimmed = text.trim();
    if (trimmed === "" || disabled) return;
    onSubmit(trimmed);
  };
  const toggle = (value: string) =>
    set_selected((current) => {
      const next = new Set(current);
      if (next.has(value)) next.delete(value);
      else next.add(value);
      return next;
    });
  const on_key_down = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    submit(free_text);
  };

  return (
    <div
      role="group"
      data-slot="choice-card"
      aria-labelledby={question_id}
      className="flex flex-col gap-3 rounded-lg border border-brand/40 bg-brand-soft/40 p-4"
    >
      <div className="flex flex-col gap-1">
        <p className="text-xs font-medium text-brand-accent">{prompt.kind === "clarify" ? "需要补充一点信息" : "需要你拍板"}</p>
        <p id={question_id} className="text-sm break-words whitespace-pre-wrap text-fg">{prompt.question}</p>
      </div>
      <div className="flex flex-wrap items-start gap-2">
        {prompt.options.map((option, index) => {
          const is_selected = prompt.allow_multi && selected.has(option.value);
          return (
            <button
              key={index}
              type="button"
              disabled={disabled}
              aria-pressed={prompt.allow_multi ? is_selected : undefined}
              onClick={() => (prompt.allow_multi ? toggle(option.value) : submit(option.label))}
              className={cn(
                "flex max-w-full min-w-0 flex-col items-start gap-0.5 rounded-md border px-3 py-2 text-left text-sm outline-none transition-colors focus-visible:ring-2 focus-visible:ring-brand/60 disabled:cursor-not-allowed disabled:opacity-50",
                is_selected ? "border-brand bg-brand-soft-hover text-fg" : "border-line bg-card text-fg hover:border-line-strong hover:bg-muted",
              )}
            >
              <span className="flex items-center gap-1.5 break-words">
                {is_selected && <Check className="size-3.5 shrink-0 text-brand-accent" aria-hidden />}
                {option.label}
              </span>
              {option.description !== "" && <span className="text-xs break-words text-fg-muted">{option.description}</span>}
            </button>
          );
        })}
      </div>
      {prompt.allow_multi && (
        <Button size="sm" className="w-fit" disabled={disabled || selected.size === 0} onClick={() => submit(joined_selection(prompt, selected))}>
          确认选择
        </Button>
      )}
      {prompt.allow_free_text && (
        <div className="flex items-center gap-2">
          <Input
            aria-label="也可以直接输入你的想法"
            placeholder="也可以直接输入你的想法"
            value={free_text}
            disabled={disabled}
            onChange={(event) => set_free_text(event.target.value)}
            onKeyDown={on_key_down}
            className="h-8 flex-1"
          />
          <Button size="sm" variant="outline" disabled={disabled || free_text.trim() === ""} onClick={() => submit(free_text)}>
            发送
          </Button>
        </div>
      )}
    </div>
  );
});
