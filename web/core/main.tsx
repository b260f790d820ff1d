import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { HashRouter } from "react-router";
import { App } from "@/layout/app";
import { install_error_hooks } from "./errors";
import { NoticeHost } from "./notice_host";
import "./styles.css";

const root = document.getElementById("root");
if (!root) throw new Error("找不到根节点 #root，无法挂载应用");

install_error_hooks();

createRoot(root).render(
  <StrictMode>
    <HashRouter>
      <NoticeHost>
        <App />
      </NoticeHost>
    </HashRouter>
  </StrictMode>,
);
