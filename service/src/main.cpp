/*
 * Starts the local service from command-line options and runs it until SIGINT or SIGTERM arrives.
 * Help exits with 0, a bad command line with 2 and a startup failure with 1.
 */
#include <csignal>
#include <iostream>

#include "core/app.h"
#include "core/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  orvane::CliResult cli = orvane::parse_command_line(args);
  if (cli.show_help) {
    std::cout << orvane::usage_text();
    return 0;
  }
  if (cli.error) {
    std::cerr << *cli.error << "\n\n" << orvane::usage_text();
    return 2;
  }

  // Block the stop signals in every thread; this one waits for them below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before App starts, so threads created later inherit the mask and sigwait alone
  // receives the signals.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a closed socket then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    orvane::App app(cli.config);
    app.start();
    int sig = 0;
    sigwait(&stop_signals, &sig);
    app.log().info("收到停止信号，正在退出");
    app.stop();
  } catch (const std::exception& e) {
    std::cerr << "本机服务启动失败: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
