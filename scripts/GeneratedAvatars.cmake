# The generated skinned avatars of the importer's tests and benchmarks, written into the
# build folder by scripts/generate-large-avatar: the large one (102,400 vertices in one mesh
# after joining, 610,566 face corners before, 32 bones, 4 seconds) and a small one of the
# same make (5,000 vertices, 16 bones, 2 seconds); the large one also as a binary glTF, by
# scripts/generate-large-gltf-avatar. Sets VELQUOR_LARGE_AVATAR, VELQUOR_SMALL_AVATAR and
# VELQUOR_LARGE_GLTF_AVATAR; the target generated_avatars writes them.
set(VELQUOR_LARGE_AVATAR ${CMAKE_BINARY_DIR}/generated/large_skinned_avatar.dae)
set(VELQUOR_SMALL_AVATAR ${CMAKE_BINARY_DIR}/generated/small_skinned_avatar.dae)
set(VELQUOR_LARGE_GLTF_AVATAR ${CMAKE_BINARY_DIR}/generated/large_skinned_avatar.glb)
if(TARGET generated_avatars)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(generator ${CMAKE_SOURCE_DIR}/scripts/generate-large-avatar)
add_custom_command(OUTPUT ${VELQUOR_LARGE_AVATAR}
  COMMAND Python3::Interpreter ${generator} ${VELQUOR_LARGE_AVATAR}
  DEPENDS ${generator} COMMENT "Generating the large skinned avatar" VERBATIM)
add_custom_command(OUTPUT ${VELQUOR_SMALL_AVATAR}
  COMMAND Python3::Interpreter ${generator} ${VELQUOR_SMALL_AVATAR} 50 100 16 2
  DEPENDS ${generator} COMMENT "Generating the small skinned avatar" VERBATIM)
set(gltf_generator ${CMAKE_SOURCE_DIR}/scripts/generate-large-gltf-avatar)
add_custom_command(OUTPUT ${VELQUOR_LARGE_GLTF_AVATAR}
  COMMAND Python3::Interpreter ${gltf_generator} ${VELQUOR_LARGE_GLTF_AVATAR}
  DEPENDS ${gltf_generator} ${generator} COMMENT "Generating the large skinned glTF avatar" VERBATIM)
add_custom_target(generated_avatars ALL
  DEPENDS ${VELQUOR_LARGE_AVATAR} ${VELQUOR_SMALL_AVATAR} ${VELQUOR_LARGE_GLTF_AVATAR})
