# portmon: the cost of one polling pass (bench/portmon_cpu.sh measures the monitor's CPU use).
find_package(benchmark REQUIRED)
add_executable(portmon_poll_bench portmon_poll_bench.cpp)
target_link_libraries(portmon_poll_bench PRIVATE gameport util_2_0 platform_ports_host
                      benchmark::benchmark)
project_warnings(portmon_poll_bench)
