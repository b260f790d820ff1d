// The shared views in every variant on one page, built only for the browser
// tests: they audit and measure views that no finished screen shows yet.
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import { Inbox } from "lucide-react";
import { Badge, type BadgeVariant } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Checkbox } from "@/core/ui/checkbox";
import { Input } from "@/core/ui/input";
import { Switch } from "@/core/ui/switch";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/core/ui/tabs";
import { Textarea } from "@/core/ui/textarea";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/core/ui/tooltip";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { Pagination } from "@/core/views/pagination";
import { NoticeHost } from "@/core/notice_host";
import { notify } from "@/core/notify";
import { ConversationGallery } from "./conversation_gallery";
import { DateRangeGallery } from "./date_range_gallery";
import { MarkdownGallery } from "./markdown_gallery";
import { MediaGallery } from "./media_gallery";
import { PublishingGallery } from "./publishing_gallery";
import "@/core/styles.css";
import { TaskCardsGallery } from "./task_cards";

const BUTTONS = ["default", "outline", "secondary", "ghost", "destructive", "link"] as const;
const BADGES: BadgeVariant[] = ["default", "secondary", "success", "warning", "danger", "info", "outline"];

function Gallery() {
  const [confirm_open, set_confirm_open] = useState(false);
  const [pending, set_pending] = useState(false);
  const [page, set_page] = useState(3);
  const [page_size, set_page_size] = useState(20);
  return (
    <main className="flex h-full flex-col gap-4 overflow-y-auto p-5">
      <h1 className="text-xl font-semibold">共享视图</h1>
      <Card>
        <CardHeader>
          <CardTitle>按钮与徽标</CardTitle>
          <CardDescription>每种样式各一个</CardDescription>
        </CardHeader>
        <CardContent className="flex flex-col gap-3">
          <div className="flex flex-wrap gap-2">
            {BUTTONS.map((variant) => (
              <Button key={variant} variant={variant}>
                按钮 {variant}
              </Button>
            ))}
          </div>
          <div className="flex flex-wrap gap-2">
            {BADGES.map((variant) => (
              <Badge key={variant} variant={variant}>
                徽标 {variant}
              </Badge>
            ))}
          </div>
        </CardContent>
      </Card>
      <Card>
        <CardContent className="flex flex-col gap-3 pt-6">
          <InlineAlert variant="error" message="保存失败：名称已存在" on_close={() => {}} />
          <InlineAlert variant="success" message="已保存「示例」" />
          <InlineAlert variant="info" message="数据每小时刷新一次" />
          <Tabs defaultValue="all">
            <TabsList>
              <TabsTrigger value="all">全部</TabsTrigger>
              <TabsTrigger value="unread">仅未读</TabsTrigger>
            </TabsList>
            <TabsContent value="all">
              <Table>
                <TableHeader>
                  <TableRow>
                    <TableHead>名称</TableHead>
                    <TableHead>状态</TableHead>
                  </TableRow>
                </TableHeader>
                <TableBody>
                  <TableRow>
                    <TableCell>示例内容</TableCell>
                    <TableCell>
                      <Badge variant="success">已发布</Badge>
                    </TableCell>
                  </TableRow>
                </TableBody>
              </Table>
            </TabsContent>
          </Tabs>
          <div className="flex flex-wrap items-center gap-3">
            <Input aria-label="名称" placeholder="请输入名称" className="w-48" />
            <Textarea aria-label="备注" placeholder="备注（可选）" className="w-64" rows={2} />
            <label className="flex items-center gap-2 text-sm">
              <Checkbox /> 同意
            </label>
            <label className="flex items-center gap-2 text-sm">
              <Switch /> 启用
            </label>
          </div>
          <Pagination
            page={page}
            page_size={page_size}
            total={200}
            onChange={set_page}
            onPageSizeChange={set_page_size}
          />
        </CardContent>
      </Card>
      <EmptyState icon={<Inbox />} title="暂无数据" description="新建后会显示在这里" action={<Button size="sm">新建</Button>} />
      <div className="flex gap-2">
        <Button
          variant="outline"
          onClick={() => {
            notify.success("已保存「示例」");
            notify.error("删除失败：记录不存在");
            notify.info("正在同步");
          }}
        >
          显示提示
        </Button>
        <Button variant="destructive" onClick={() => set_confirm_open(true)}>
          删除示例
        </Button>
      </div>
      {/* A control hard against the window's right edge, for tooltip placement. */}
      <div className="fixed top-2 right-2">
        <Tooltip>
          <TooltipTrigger asChild>
            <Button size="icon-sm" variant="ghost" aria-label="贴边按钮">
              <Inbox />
            </Button>
          </TooltipTrigger>
          <TooltipContent>这是一段贴着窗口边缘的提示文字</TooltipContent>
        </Tooltip>
      </div>
      <ConfirmDialog
        open={confirm_open}
        onOpenChange={set_confirm_open}
        title="删除会话"
        description="将删除「示例会话」及其全部消息，此操作不可撤销。"
        is_pending={pending}
        onConfirm={() => set_pending(true)}
      />
    </main>
  );
}

const task_ids = new URLSearchParams(location.search).get("task_ids");

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <NoticeHost>
      {task_ids !== null ? (
        <TaskCardsGallery task_ids={task_ids.split(",").filter(Boolean)} />
      ) : location.hash.startsWith("#date-range") ? (
        <DateRangeGallery />
      ) : location.hash.startsWith("#conversation") ? (
        <ConversationGallery />
      ) : location.hash.startsWith("#markdown") ? (
        <MarkdownGallery />
      ) : location.hash.startsWith("#media") ? (
        <MediaGallery />
      ) : location.hash.startsWith("#publishing") ? (
        <PublishingGallery />
      ) : (
        <Gallery />
      )}
    </NoticeHost>
  </StrictMode>,
);
