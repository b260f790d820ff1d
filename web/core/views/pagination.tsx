import { useState, type KeyboardEvent } from "react";
import { ChevronLeftIcon, ChevronRightIcon } from "lucide-react";
import { cn } from "@/core/cn";
import { Button } from "@/core/ui/button";
import { Input } from "@/core/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/core/ui/select";
import type { PagedList } from "@/core/use_resource";

export const PAGE_SIZES = [10, 20, 50, 100] as const;

export type PageListEntry = number | "gap";

/**
 * The page buttons to show for current page c of t pages: every page when there
 * are few, else the first and last page around a window of up to five pages.
 */
export function page_list(c: number, t: number): PageListEntry[] {
  if (t <= 7) return Array.from({ length: Math.max(t, 0) }, (_, i) => i + 1);
  let from = Math.max(2, c - 2);
  let to = Math.min(t - 1, c + 2);
  if (c <= 3) {
    from = 2;
    to = 5;
  }
  if (c >= t - 2) {
    from = t - 4;
    to = t - 1;
  }
  const list: PageListEntry[] = [1];
  if (from > 2) list.push("gap");
  for (let p = from; p <= to; p += 1) list.push(p);
  if (to < t - 1) list.push("gap");
  list.push(t);
  return list;
}

export type PaginationProps = {
  page: number;
  page_size: number;
  total: number;
  onChange: (page: number) => void;
  onPageSizeChange: (page_size: number) => void;
  className?: string;
};

export function Pagination({ page, page_size, total, onChange, onPageSizeChange, className }: PaginationProps) {
  const pages = Math.max(1, Math.ceil(total / page_size));
  const [typed, set_typed] = useState("");

  const go_to_typed = () => {
    const text = typed.trim();
    set_typed("");
    if (!/^-?\d+$/.test(text)) return;
    const target = Math.min(pages, Math.max(1, Number(text)));
    if (target !== page) onChange(target);
  };

  const on_key_down = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      go_to_typed();
    }
  };

  const sizes: number[] = PAGE_SIZES.includes(page_size as (typeof PAGE_SIZES)[number])
    ? [...PAGE_SIZES]
    : [...PAGE_SIZES, page_size].sort((a, b) => a - b);

  return (
    <nav
      data-slot="pagination"
      aria-label="分页"
      className={cn("flex flex-wrap items-center justify-end gap-2 text-sm text-fg-secondary", className)}
    >
      <span>共 {total} 条</span>
      <span className="ml-2">每页</span>
      <Select
        value={String(page_size)}
        onValueChange={(value) => {
          onPageSizeChange(Number(value));
          if (page !== 1) onChange(1);
        }}
      >
        <SelectTrigger size="sm" aria-label="每页条数" className="w-20">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {sizes.map((size) => (
            <SelectItem key={size} value={String(size)}>
              {size}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      <Button
        variant="ghost"
        size="icon-sm"
        aria-label="上一页"
        disabled={page <= 1}
        onClick={() => onChange(page - 1)}
      >
        <ChevronLeftIcon />
      </Button>
      {page_list(page, pages).map((entry, index) =>
        entry === "gap" ? (
          <span key={`gap-${index}`} className="px-1 text-fg-muted" aria-hidden="true">
            …
          </span>
        ) : (
          <Button
            key={entry}
            variant={entry === page ? "default" : "ghost"}
            size="icon-sm"
            aria-label={`第 ${entry} 页`}
            aria-current={entry === page ? "page" : undefined}
            onClick={() => {
              if (entry !== page) onChange(entry);
            }}
          >
            {entry}
          </Button>
        ),
      )}
      <Button
        variant="ghost"
        size="icon-sm"
        aria-label="下一页"
        disabled={page >= pages}
        onClick={() => onChange(page + 1)}
      >
        <ChevronRightIcon />
      </Button>
      <span className="ml-2">跳至</span>
      <Input
        aria-label="跳至页码"
        inputMode="numeric"
        className="h-8 w-14 px-2 text-center"
        placeholder={String(page)}
        value={typed}
        onChange={(event) => set_typed(event.target.value)}
        onKeyDown={on_key_down}
        onBlur={go_to_typed}
      />
      <span>页</span>
    </nav>
  );
}

type ListPaginationProps = {
  list: Pick<PagedList<unknown>, "page" | "page_size" | "total" | "set_page" | "set_page_size">;
  className?: string;
};

/** The pager under a `use_paged_list` list; lists show none while they hold nothing. */
export function ListPagination({ list, className }: ListPaginationProps) {
  if (list.total <= 0) return null;
  return (
    <Pagination
      className={className}
      page={list.page}
      page_size={list.page_size}
      total={list.total}
      onChange={list.set_page}
      onPageSizeChange={list.set_page_size}
    />
  );
}
