# Our own code builds with every warning as an error; generated and third-party code does not link this.
add_library(quillmar_warnings INTERFACE)
target_compile_options(quillmar_warnings INTERFACE -Wall -Wextra -Werror)
