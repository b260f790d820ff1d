import { useState } from "react";
import { GenerationStatus, post_generation, use_generation_task, type GenerationOutcome } from "@/agent/media/generation";
import {
  DEFAULT_IMAGE_RATIO,
  DEFAULT_IMAGE_SIZE,
  MAX_IMAGE_COUNT,
  MAX_PROMPT_LENGTH,
  MIN_IMAGE_COUNT,
  clamp_image_count,
  image_ratio_options,
  image_size_options,
  type MediaOption,
} from "@/agent/media/media_options";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Textarea } from "@/core/ui/textarea";

export type RegenerateImageDialogProps = {
  open: boolean;
  /** The prompt the form starts from on each opening. */
  default_prompt: string;
  onOpenChange: (open: boolean) => void;
  /** The new library ids, once every produced image is saved. */
  onGenerated: (asset_ids: string[]) => void;
};

const DESCRIPTION = "提交生图任务后自动轮询进度；完成后保存进素材库并追加到当前内容，需重新门禁与审核。";

/** Makes new pictures for a content item through a generation task. */
export function RegenerateImageDialog(props: RegenerateImageDialogProps) {
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      {props.open ? <RegenerateBody {...props} /> : null}
    </Dialog>
  );
}

// Mounted afresh on each opening, so every field and any followed task start over.
function RegenerateBody({ default_prompt, onOpenChange, onGenerated }: RegenerateImageDialogProps) {
  const [prompt, set_prompt] = useState(default_prompt);
  const [count, set_count] = useState(MIN_IMAGE_COUNT);
  const [size, set_size] = useState(DEFAULT_IMAGE_SIZE);
  const [ratio, set_ratio] = useState(DEFAULT_IMAGE_RATIO);
  const [submitting, set_submitting] = useState(false);
  const [task_id, set_task_id] = useState<string | null>(null);

  const finished = (outcome: GenerationOutcome) => {
    // A refused save or a result without pictures leaves the form for another try.
    set_task_id(null);
    if (!outcome.ok) {
      notify.error(outcome.message);
      return;
    }
    notify.success("配图已生成并保存");
    onGenerated(outcome.asset_ids);
    onOpenChange(false);
  };
  const follow = use_generation_task(task_id, finished);

  const submit = async () => {
    const text = prompt.trim();
    if (text === "") {
      notify.error("请填写提示词");
      return;
    }
    set_submitting(true);
    try {
      const result = await post_generation({ kind: "image", prompt: text, count, size, aspect_ratio: ratio });
      if (!result.ok || !result.data) notify.error(result.message);
      else set_task_id(result.data.task_id);
    } finally {
      set_submitting(false);
    }
  };

  const label = submitting
    ? "提交中…"
    : follow.phase === "saving"
      ? "保存中…"
      : follow.phase === "generating"
        ? "生成中…"
        : "开始生成";
  const busy = label !== "开始生成";

  return (
    <DialogContent className="max-w-lg" data-slot="regenerate-dialog">
      <DialogHeader>
        <DialogTitle>重新生成配图</DialogTitle>
        <DialogDescription>{DESCRIPTION}</DialogDescription>
      </DialogHeader>
      <label className="flex flex-col gap-1.5 text-sm">
        <span className="font-medium">提示词</span>
        <Textarea
          rows={4}
          maxLength={MAX_PROMPT_LENGTH}
          placeholder="画面主体、风格、构图、光线"
          value={prompt}
          onChange={(event) => set_prompt(event.target.value)}
        />
      </label>
      <div className="grid grid-cols-3 gap-3">
        <label className="flex flex-col gap-1.5 text-sm">
          <span className="font-medium">数量</span>
          <Input
            type="number"
            min={MIN_IMAGE_COUNT}
            max={MAX_IMAGE_COUNT}
            value={count}
            onChange={(event) => set_count(clamp_image_count(event.target.value))}
          />
        </label>
        <OptionSelect label="清晰度" value={size} options={image_size_options} onChange={set_size} />
        <OptionSelect label="比例" value={ratio} options={image_ratio_options} onChange={set_ratio} />
      </div>
      <GenerationStatus follow={follow} />
      <DialogFooter>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          取消
        </Button>
        <Button disabled={busy} onClick={() => void submit()}>
          {label}
        </Button>
      </DialogFooter>
    </DialogContent>
  );
}

type OptionSelectProps = { label: string; value: string; options: readonly MediaOption[]; onChange: (value: string) => void };

function OptionSelect({ label, value, options, onChange }: OptionSelectProps) {
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      <span className="font-medium" aria-hidden>
        {label}
      </span>
      <Select value={value} onValueChange={onChange}>
        <SelectTrigger aria-label={label} className="w-full">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {options.map((option) => (
            <SelectItem key={option.value} value={option.value}>
              {option.label}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}
