import type { ReactNode } from "react";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/core/ui/dialog";

export type ConfirmDialogProps = {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description: ReactNode;
  confirm_label?: ReactNode;
  is_pending?: boolean;
  onConfirm: () => void;
};

/**
 * The one confirmation before a destructive action. It never closes itself on
 * confirm: the caller closes it after success and leaves it open on failure.
 */
export function ConfirmDialog({
  open,
  onOpenChange,
  title,
  description,
  confirm_label = "确认删除",
  is_pending = false,
  onConfirm,
}: ConfirmDialogProps) {
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        // A pending change must finish before the dialog can go away.
        if (!next && is_pending) return;
        onOpenChange(next);
      }}
    >
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" disabled={is_pending} onClick={() => onOpenChange(false)}>
            取消
          </Button>
          <Button variant="destructive" disabled={is_pending} onClick={onConfirm}>
            {is_pending ? "处理中…" : confirm_label}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
