import { useId, useState, type ReactNode } from "react";
import { cn } from "@/core/cn";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Checkbox } from "@/core/ui/checkbox";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import { Textarea } from "@/core/ui/textarea";
import { InlineAlert } from "@/core/views/inline_alert";
import { AssetPickerDialog } from "./asset_picker_dialog";
import {
  build_generation_request,
  chosen_ids,
  default_form,
  reference_choices,
  sound_options,
  with_choice,
  without_frames,
  type GenerateForm,
  type ReferenceChoice,
  type SoundChoice,
} from "./generate_form";
import { GenerationStatus, post_generation, use_generation_task, type GenerationOutcome } from "./generation";
import {
  MAX_PROMPT_LENGTH,
  MAX_REFERENCE_IMAGES,
  MAX_REFERENCE_VIDEOS,
  clamp_image_count,
  clamp_video_duration,
  image_ratio_options,
  image_size_options,
  video_ratio_options,
  video_resolution_options,
  type MediaOption,
} from "./media_options";
import type { MediaKind } from "./types";

export type MediaGenerateDialogProps = {
  open: boolean;
  default_kind: MediaKind;
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
};

const DESCRIPTION =
  "提交后自动轮询进度；完成后保存进素材库。生图可从素材库选择参考图（含上传图片）； 生视频支持首尾帧、多模态参考（图 / 视频）、有声与样片模式，首尾帧与多模态参考互斥。";
const PLACEHOLDERS: Record<MediaKind, string> = {
  image: "画面主体、风格、构图、光线；用参考图时说明要保留与要改变的部分",
  video: "画面主体、运镜、风格；有首帧时说明镜头如何运动",
};

/** Generates images or a video from a prompt, follows the task and saves the result into the library. */
export function MediaGenerateDialog(props: MediaGenerateDialogProps) {
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      {props.open ? <GenerateBody {...props} /> : null}
    </Dialog>
  );
}

// Mounted afresh on each opening, so every field and any followed task start over.
function GenerateBody({ default_kind, onOpenChange, onSaved }: MediaGenerateDialogProps) {
  const [form, set_form] = useState<GenerateForm>(() => default_form(default_kind));
  const [submitting, set_submitting] = useState(false);
  const [task_id, set_task_id] = useState<string | null>(null);
  const [task_kind, set_task_kind] = useState<MediaKind>(default_kind);
  const [error, set_error] = useState<string | null>(null);
  const [picking, set_picking] = useState<ReferenceChoice | null>(null);
  const ids = useId();

  const finished = (outcome: GenerationOutcome) => {
    if (!outcome.ok) {
      set_error(outcome.message);
      set_task_id(null);
      return;
    }
    notify.success(task_kind === "image" ? "图片已生成并保存" : "视频已生成并保存");
    onSaved();
    onOpenChange(false);
  };
  const follow = use_generation_task(task_id, finished);
  const running = follow.phase === "generating" || follow.phase === "saving";
  const busy = submitting || running;

  const change = (over: Partial<GenerateForm>) => set_form((f) => ({ ...f, ...over }));

  const submit = async () => {
    const built = build_generation_request(form);
    if (!built.ok) {
      set_error(built.message);
      return;
    }
    set_error(null);
    set_submitting(true);
    const result = await post_generation(built.request);
    set_submitting(false);
    if (!result.ok || !result.data) {
      set_error(result.message);
      return;
    }
    set_task_kind(built.request.kind);
    set_task_id(result.data.task_id);
  };

  const submit_label = submitting ? "提交中…" : follow.phase === "saving" ? "保存中…" : follow.phase === "generating" ? "生成中…" : "开始生成";
  const picker = picking ? reference_choices[picking] : null;

  return (
    <DialogContent className="max-w-2xl">
      <DialogHeader>
        <DialogTitle>生成素材</DialogTitle>
        <DialogDescription>{DESCRIPTION}</DialogDescription>
      </DialogHeader>
      <div className="flex flex-col gap-3 text-sm">
        <div className="flex gap-2" role="group" aria-label="生成类型">
          {(["image", "video"] as const).map((kind) => (
            <Button
              key={kind}
              variant={form.kind === kind ? "default" : "outline"}
              aria-pressed={form.kind === kind}
              disabled={busy}
              onClick={() => change({ kind })}
            >
              {kind === "image" ? "生成图片" : "生成视频"}
            </Button>
          ))}
        </div>
        <label className="flex flex-col gap-1.5">
          <span className="text-fg-secondary">提示词</span>
          <Textarea
            rows={4}
            className="min-h-0"
            maxLength={MAX_PROMPT_LENGTH}
            placeholder={PLACEHOLDERS[form.kind]}
            value={form.prompt}
            onChange={(e) => change({ prompt: e.target.value })}
          />
        </label>
        {form.kind === "image" ? (
          <>
            <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
              <label className="flex flex-col gap-1.5">
                <span className="text-fg-secondary">数量</span>
                <Input
                  type="number"
                  min={1}
                  max={4}
                  value={form.count}
                  onChange={(e) => change({ count: clamp_image_count(e.target.value) })}
                />
              </label>
              <OptionSelect id={`${ids}-size`} label="清晰度" options={image_size_options} value={form.size} onChange={(size) => change({ size })} />
              <OptionSelect
                id={`${ids}-ratio`}
                label="比例"
                options={image_ratio_options}
                value={form.aspect_ratio}
                onChange={(aspect_ratio) => change({ aspect_ratio })}
              />
            </div>
            <ReferenceRow label={`参考图（可选，最多 ${MAX_REFERENCE_IMAGES} 张）`}>
              <Button variant="outline" size="sm" onClick={() => set_picking("reference_images")}>
                {form.reference_ids.length > 0 ? `已选 ${form.reference_ids.length} 张` : "选择参考图"}
              </Button>
            </ReferenceRow>
          </>
        ) : (
          <>
            <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
              <OptionSelect
                id={`${ids}-resolution`}
                label="分辨率"
                options={video_resolution_options}
                value={form.resolution}
                onChange={(resolution) => change({ resolution })}
              />
              <OptionSelect
                id={`${ids}-video-ratio`}
                label="比例"
                options={video_ratio_options}
                value={form.video_ratio}
                onChange={(video_ratio) => change({ video_ratio })}
              />
              <label className="flex flex-col gap-1.5">
                <span className="text-fg-secondary">时长（秒）</span>
                <Input
                  type="number"
                  min={1}
                  max={60}
                  value={form.duration}
                  onChange={(e) => change({ duration: clamp_video_duration(e.target.value) })}
                />
              </label>
            </div>
            <ReferenceRow label="首帧图片（可选）">
              {form.first_frame ? (
                <Button variant="ghost" size="sm" onClick={() => set_form(without_frames)}>
                  清除
                </Button>
              ) : null}
              <Button variant="outline" size="sm" onClick={() => set_picking("first_frame")}>
                {form.first_frame ? "已选 1 张" : "选择首帧"}
              </Button>
            </ReferenceRow>
            <ReferenceRow label="尾帧图片（可选，须与首帧成对）">
              {form.last_frame ? (
                <Button variant="ghost" size="sm" onClick={() => change({ last_frame: null })}>
                  清除
                </Button>
              ) : null}
              <Button variant="outline" size="sm" disabled={!form.first_frame} onClick={() => set_picking("last_frame")}>
                {form.last_frame ? "已选 1 张" : "选择尾帧"}
              </Button>
            </ReferenceRow>
            <ReferenceRow label={`多模态参考图（可选，最多 ${MAX_REFERENCE_IMAGES} 张；与首尾帧互斥）`}>
              <Button variant="outline" size="sm" onClick={() => set_picking("multimodal_images")}>
                {form.multimodal_images.length > 0 ? `已选 ${form.multimodal_images.length} 张` : "选择参考图"}
              </Button>
            </ReferenceRow>
            <ReferenceRow label={`多模态参考视频（可选，最多 ${MAX_REFERENCE_VIDEOS} 段；与首尾帧互斥）`}>
              <Button variant="outline" size="sm" onClick={() => set_picking("multimodal_videos")}>
                {form.multimodal_videos.length > 0 ? `已选 ${form.multimodal_videos.length} 段` : "选择参考视频"}
              </Button>
            </ReferenceRow>
            <div className="flex flex-wrap items-end gap-x-6 gap-y-3">
              <OptionSelect
                id={`${ids}-sound`}
                label="有声"
                options={sound_options}
                value={form.sound}
                onChange={(sound) => change({ sound: sound as SoundChoice })}
                className="w-36"
              />
              <CheckField id={`${ids}-last`} label="返回尾帧" checked={form.return_last_frame} onChange={(v) => change({ return_last_frame: v })} />
              <CheckField id={`${ids}-draft`} label="样片模式" checked={form.draft} onChange={(v) => change({ draft: v })} />
            </div>
          </>
        )}
        {error ? <InlineAlert variant="error" message={error} /> : null}
        <GenerationStatus follow={follow} />
      </div>
      <DialogFooter>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          取消
        </Button>
        <Button disabled={busy} onClick={() => void submit()}>
          {submit_label}
        </Button>
      </DialogFooter>
      {picker && picking ? (
        <AssetPickerDialog
          open
          kind={picker.kind}
          single={picker.single}
          title={picker.title}
          description={picker.description}
          preselected_ids={chosen_ids(form, picking)}
          onOpenChange={(open) => !open && set_picking(null)}
          onConfirm={(chosen) => {
            set_form((f) => with_choice(f, picking, chosen));
            set_picking(null);
          }}
        />
      ) : null}
    </DialogContent>
  );
}

function ReferenceRow(props: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-2 rounded-md border border-line px-3 py-1">
      <span className="text-fg-secondary">{props.label}</span>
      <div className="flex items-center gap-2">{props.children}</div>
    </div>
  );
}

function OptionSelect(props: {
  id: string;
  label: string;
  options: readonly MediaOption[];
  value: string;
  onChange: (value: string) => void;
  className?: string;
}) {
  return (
    <div className={cn("flex flex-col gap-1.5", props.className)}>
      <span className="text-fg-secondary" id={props.id}>
        {props.label}
      </span>
      <Select value={props.value} onValueChange={props.onChange}>
        <SelectTrigger aria-labelledby={props.id} className="w-full">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {props.options.map((o) => (
            <SelectItem key={o.value} value={o.value}>
              {o.label}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}

function CheckField(props: { id: string; label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <div className="flex h-9 items-center gap-2">
      <Checkbox id={props.id} checked={props.checked} onCheckedChange={(v) => props.onChange(v === true)} />
      <label htmlFor={props.id} className="select-none text-fg">
        {props.label}
      </label>
    </div>
  );
}
